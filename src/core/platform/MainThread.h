// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Work that must happen on the user-interface thread. Workers never touch a view directly:
// they post changes (never waiting) or invoke a hand-off (waiting until it has run).

#include <functional>
#include <mutex>

namespace korvane {

class MainThread {
public:
    virtual ~MainThread() = default;
    // Queues fn on the main thread and returns at once.
    virtual void post(std::function<void()> fn) = 0;
    // Runs fn on the main thread and waits until it has run. Runs inline when called on the main
    // thread. Returns false without running fn once the application is shutting down, so a
    // worker can never deadlock against a quitting main thread.
    virtual bool invoke(std::function<void()> fn) = 0;
};

// For front ends without an event loop (the command line) and for tests: every call runs at
// once on the calling thread, one at a time, so views still see serialised calls.
class InlineMainThread final : public MainThread {
public:
    void post(std::function<void()> fn) override { invoke(std::move(fn)); }
    bool invoke(std::function<void()> fn) override {
        std::lock_guard lock(mutex_);
        fn();
        return true;
    }

private:
    std::recursive_mutex mutex_;  // a view call may post again from inside a call
};

}  // namespace korvane
