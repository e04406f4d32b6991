// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Ctrl-C (SIGINT), SIGTERM and SIGHUP (the terminal went away), taken by a thread of their own
// instead of a signal handler: the signals are blocked in every thread and read from a
// signalfd, so what an interrupt does may take locks and print, and a question waiting for an
// answer can wake up (wakeFd).

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/UniqueFd.h"

namespace korvane::cli {

class InterruptWatcher {
public:
    // Runs on the watcher's thread for every signal: its number and how many came so far.
    using Handler = std::function<void(int signal, int count)>;

    // Blocks the three signals in the calling thread, and so in every thread it starts later:
    // make it before any other thread. They stay blocked when the watcher goes: the process is
    // ending then, and a signal in its last moment has nothing left to stop.
    InterruptWatcher();
    ~InterruptWatcher();
    InterruptWatcher(const InterruptWatcher&) = delete;
    InterruptWatcher& operator=(const InterruptWatcher&) = delete;

    void setHandler(Handler handler);
    // Readable from the first signal on, for good.
    int wakeFd() const { return wake_.get(); }
    bool interrupted() const { return count_.load() > 0; }
    // The first signal that came, 0 before any.
    int firstSignal() const { return first_.load(); }

    // Ends the process as the signal's default action would, at once (a second Ctrl-C), once any
    // reserve that a fill of this process lowered is put back.
    [[noreturn]] static void dieOf(int signal);

private:
    void watch();

    UniqueFd signals_;
    UniqueFd wake_;
    UniqueFd stop_;
    std::atomic<int> count_{0};
    std::atomic<int> first_{0};
    std::mutex handlerMutex_;
    Handler handler_;
    std::thread thread_;
};

}  // namespace korvane::cli
