// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Main-thread dispatch over Qt's event loop. post() queues on the loop and never waits;
// invoke() waits for its call to have run. Once the application begins to quit, a worker's
// invoke() that has not started yet gives up and answers false, so a worker can never hold up
// a quitting main thread, nor the main thread a worker it joins afterwards.

#include <QObject>
#include <cstddef>
#include <functional>
#include <memory>
#include <thread>

#include "platform/MainThread.h"

namespace korvane::desktop {

class QtMainThread final : public QObject, public MainThread {
    Q_OBJECT

public:
    // Made on the main thread (the QCoreApplication's); follows its aboutToQuit. It must outlive
    // every worker that may still post or invoke.
    explicit QtMainThread(QObject* parent = nullptr);
    ~QtMainThread() override;  // begins the shutdown: no waiter outlives the dispatcher

    void post(std::function<void()> fn) override;
    // On the main thread fn runs inline, also during shutdown: nothing can deadlock there.
    bool invoke(std::function<void()> fn) override;

    // From here on no new invoke() from a worker runs, and waiters whose call has not started
    // return false at once. A call already running on the main thread is waited for. Call this
    // before joining workers.
    void beginShutdown();

    // Returns once at least `count` workers wait in invoke() with their call queued: lets a
    // caller that must end the dispatcher under waiting workers know they are there.
    void waitForWaiters(std::size_t count) const;

private:
    struct Shared;
    struct Call;
    static void runCall(const std::shared_ptr<Shared>& shared, const std::shared_ptr<Call>& call);

    std::shared_ptr<Shared> shared_;
    std::thread::id mainThreadId_;
};

}  // namespace korvane::desktop
