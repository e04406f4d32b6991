// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/InterruptWatcher.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <mutex>

#include "volumes/LoweredReserve.h"

namespace korvane::cli {
namespace {

// The same set is blocked in the constructor and read through signalfd. A signal left out of one
// of them would take its default action instead of reaching the watcher.
sigset_t interruptSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

// Adds one to the eventfd counter, retrying only when interrupted. Nothing here reads wake_ back,
// so it stays readable from the first signal on.
void raiseEvent(int fd) {
    const std::uint64_t one = 1;
    while (::write(fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

}  // namespace

// The mask is set before the thread starts, so the watcher's thread inherits it too.
InterruptWatcher::InterruptWatcher() {
    const sigset_t set = interruptSignals();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
    signals_.reset(::signalfd(-1, &set, SFD_CLOEXEC));
    wake_.reset(::eventfd(0, EFD_CLOEXEC));
    stop_.reset(::eventfd(0, EFD_CLOEXEC));
    thread_ = std::thread([this] { watch(); });
}

InterruptWatcher::~InterruptWatcher() {
    raiseEvent(stop_.get());
    thread_.join();
}

void InterruptWatcher::setHandler(Handler handler) {
    std::lock_guard lock(handlerMutex_);
    handler_ = std::move(handler);
}

// Resets the default action, unblocks only this signal and raises it, so the shell sees a death by
// signal. _Exit gives the same number as a status, for example SIGINT 2 gives 130.
void InterruptWatcher::dieOf(int signal) {
    // However korvane stops, a volume's reserve that a fill lowered is put back first.
    restoreLoweredReserves();
    ::signal(signal, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
    std::_Exit(128 + signal);  // not reached: the default action of both signals ends the process
}

// The stop event is checked before the signal, so the destructor ends the loop even with a signal
// pending. first_ keeps only the first signal, since the exchange succeeds only from 0. The
// handler is copied under the lock and called outside it, so it may call setHandler itself without
// deadlocking.
void InterruptWatcher::watch() {
    if (!signals_) return;
    for (;;) {
        pollfd fds[2] = {{signals_.get(), POLLIN, 0}, {stop_.get(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents & POLLIN) return;
        signalfd_siginfo info{};
        const ssize_t n = ::read(signals_.get(), &info, sizeof info);
        if (n != static_cast<ssize_t>(sizeof info)) continue;
        const int signal = static_cast<int>(info.ssi_signo);
        int none = 0;
        first_.compare_exchange_strong(none, signal);
        const int count = count_.fetch_add(1) + 1;
        raiseEvent(wake_.get());
        Handler handler;
        {
            std::lock_guard lock(handlerMutex_);
            handler = handler_;
        }
        if (handler) {
            handler(signal, count);
        } else {
            dieOf(signal);  // nothing to finish: behave as if no one were watching
        }
    }
}

}  // namespace korvane::cli
