// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <QtTest/QTest>
#include <atomic>
#include <thread>
#include <vector>

#include "desktop/platform/QtMainThread.h"

namespace korvane::desktop {
namespace {

TEST(QtMainThread, InvokeFromAWorkerRunsOnTheMainThreadAndWaitsForIt) {
    QtMainThread mainThread;
    QThread* const gui = QThread::currentThread();
    QThread* ranOn = nullptr;
    int value = 0;
    std::atomic<bool> workerDone{false};
    bool invoked = false;
    int seenAfterInvoke = 0;

    std::thread worker([&] {
        invoked = mainThread.invoke([&] {
            ranOn = QThread::currentThread();
            value = 42;
        });
        seenAfterInvoke = value;  // plain read: the wait must order it after the write
        workerDone = true;
    });
    const bool finished = QTest::qWaitFor([&] { return workerDone.load(); }, 10000);
    worker.join();
    ASSERT_TRUE(finished);
    EXPECT_TRUE(invoked);
    EXPECT_EQ(ranOn, gui);
    EXPECT_EQ(seenAfterInvoke, 42);
}

TEST(QtMainThread, InvokeOnTheMainThreadRunsInlineEvenDuringShutdown) {
    QtMainThread mainThread;
    int runs = 0;
    EXPECT_TRUE(mainThread.invoke([&] { ++runs; }));
    mainThread.beginShutdown();
    EXPECT_TRUE(mainThread.invoke([&] { ++runs; }));
    EXPECT_EQ(runs, 2);
}

// The main thread processes no events while the worker waits, as at quit: whether the worker
// queued its call before or after the shutdown began, it returns false and its call never runs.
TEST(QtMainThread, AWorkerWaitingAtShutdownGivesUpWithoutRunning) {
    QtMainThread mainThread;
    std::atomic<bool> ran{false};
    std::atomic<bool> returned{false};
    bool result = true;
    std::thread worker([&] {
        result = mainThread.invoke([&] { ran = true; });
        returned = true;
    });
    mainThread.beginShutdown();
    worker.join();  // would hang here if the waiter were not released
    EXPECT_TRUE(returned);
    EXPECT_FALSE(result);
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(ran) << "an abandoned call must not run later";

    std::thread late([&] { result = mainThread.invoke([&] { ran = true; }); });
    late.join();
    EXPECT_FALSE(result);
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(ran);
}

TEST(QtMainThread, QuittingTheApplicationBeginsTheShutdown) {
    QtMainThread mainThread;
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();  // emits aboutToQuit on the way out

    bool result = true;
    std::thread worker([&] { result = mainThread.invoke([] {}); });
    worker.join();
    EXPECT_FALSE(result);
}

TEST(QtMainThread, DestroyingTheDispatcherReleasesItsWaiters) {
    auto mainThread = std::make_unique<QtMainThread>();
    std::atomic<bool> ran{false};
    bool result = true;
    std::thread worker([&] { result = mainThread->invoke([&] { ran = true; }); });
    // The worker's call is queued and not served: the event loop does not run here.
    mainThread->waitForWaiters(1);
    mainThread.reset();
    worker.join();
    EXPECT_FALSE(result);
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(ran);
}

TEST(QtMainThread, PostedWorkRunsOnTheMainThreadInOrder) {
    QtMainThread mainThread;
    QThread* const gui = QThread::currentThread();
    std::vector<int> order;  // touched on the main thread only
    std::atomic<bool> wrongThread{false};
    constexpr int kCount = 500;

    std::thread worker([&] {
        for (int i = 0; i < kCount; ++i) {
            mainThread.post([&, i] {
                if (QThread::currentThread() != gui) wrongThread = true;
                order.push_back(i);
            });
        }
    });
    worker.join();
    mainThread.post([&] { order.push_back(kCount); });  // from the main thread: queued, not run inline
    EXPECT_TRUE(order.empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() == kCount + 1; }, 10000));
    for (int i = 0; i <= kCount; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    EXPECT_FALSE(wrongThread);
}

}  // namespace
}  // namespace korvane::desktop
