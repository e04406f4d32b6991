// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A main thread for a front end without an event loop of its own (the command line) and for
// tests: posted work waits in a queue until the owning thread runs it, so a step that queues the
// next one has ended before the next begins.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/MainThread.h"

namespace korvane {

class QueuedMainThread final : public MainThread {
public:
    // The thread that makes it is its main thread.
    QueuedMainThread() : owner_(std::this_thread::get_id()) {}

    void post(std::function<void()> fn) override {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(fn));
        }
        ready_.notify_all();
    }

    bool invoke(std::function<void()> fn) override {
        if (std::this_thread::get_id() == owner_) {
            fn();
            return true;
        }
        std::mutex doneMutex;
        std::condition_variable doneCv;
        bool done = false;
        post([&] {
            fn();
            {
                std::lock_guard lock(doneMutex);
                done = true;
            }
            doneCv.notify_all();
        });
        std::unique_lock lock(doneMutex);
        doneCv.wait(lock, [&] { return done; });
        return true;
    }

    // Runs queued work, waiting for more, until `finished` answers true (checked before each).
    void runUntil(const std::function<bool()>& finished) {
        while (!finished()) runOne();
    }

    // Waits for one queued item and runs it.
    void runOne() {
        std::function<void()> fn;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [this] { return !queue_.empty(); });
            fn = std::move(queue_.front());
            queue_.pop_front();
        }
        fn();
    }

    bool empty() const {
        std::lock_guard lock(mutex_);
        return queue_.empty();
    }

private:
    std::thread::id owner_;
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> queue_;
};

}  // namespace korvane
