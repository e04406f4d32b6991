// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/platform/QtMainThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <condition_variable>
#include <mutex>

namespace korvane::desktop {

// Kept by every waiter, so the dispatcher may be destroyed while a worker still waits.
struct QtMainThread::Shared {
    std::mutex mutex;
    std::condition_variable changed;
    bool shuttingDown = false;
    std::size_t waiting = 0;  // workers inside invoke() whose call is queued
};

struct QtMainThread::Call {
    enum class State { Pending, Running, Done, Abandoned };
    std::function<void()> fn;
    State state = State::Pending;
};

QtMainThread::QtMainThread(QObject* parent)
    : QObject(parent), shared_(std::make_shared<Shared>()), mainThreadId_(std::this_thread::get_id()) {
    Q_ASSERT(!QCoreApplication::instance() ||
             QCoreApplication::instance()->thread() == QThread::currentThread());
    if (auto* app = QCoreApplication::instance()) {
        connect(app, &QCoreApplication::aboutToQuit, this, &QtMainThread::beginShutdown);
    }
}

QtMainThread::~QtMainThread() { beginShutdown(); }

void QtMainThread::post(std::function<void()> fn) {
    // Events queued for one receiver are delivered in the order they were posted.
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

bool QtMainThread::invoke(std::function<void()> fn) {
    if (std::this_thread::get_id() == mainThreadId_) {
        fn();
        return true;
    }
    auto call = std::make_shared<Call>();
    call->fn = std::move(fn);
    std::shared_ptr<Shared> shared = shared_;
    {
        std::lock_guard lock(shared->mutex);
        if (shared->shuttingDown) return false;
    }
    QMetaObject::invokeMethod(
        this, [shared, call] { runCall(shared, call); }, Qt::QueuedConnection);

    std::unique_lock lock(shared->mutex);
    ++shared->waiting;
    shared->changed.notify_all();
    shared->changed.wait(lock, [&] {
        return call->state == Call::State::Done ||
               (shared->shuttingDown && call->state == Call::State::Pending);
    });
    --shared->waiting;
    if (call->state == Call::State::Done) return true;
    // The queued event may still be delivered later; it must find the call abandoned, since
    // what fn refers to lives on this worker's stack.
    call->state = Call::State::Abandoned;
    return false;
}

void QtMainThread::runCall(const std::shared_ptr<Shared>& shared, const std::shared_ptr<Call>& call) {
    {
        std::lock_guard lock(shared->mutex);
        if (call->state != Call::State::Pending) return;
        call->state = Call::State::Running;
    }
    call->fn();
    {
        std::lock_guard lock(shared->mutex);
        call->state = Call::State::Done;
    }
    shared->changed.notify_all();
}

void QtMainThread::waitForWaiters(std::size_t count) const {
    std::unique_lock lock(shared_->mutex);
    shared_->changed.wait(lock, [&] { return shared_->waiting >= count; });
}

void QtMainThread::beginShutdown() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->shuttingDown = true;
    }
    shared_->changed.notify_all();
}

}  // namespace korvane::desktop
