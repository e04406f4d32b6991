// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/app/TerminationSignals.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>

namespace korvane::desktop {
namespace {

// The order here matches previous_, which saves each signal's earlier handling at the same index.
constexpr int kSignals[3] = {SIGTERM, SIGHUP, SIGINT};

// The write end for the handler; -1 while no object owns the signals.
std::atomic<int> gWakeFd{-1};
// Only the main thread touches the read end. The write end is atomic because the handler reads it.
int gReadFd = -1;

extern "C" void onTerminationSignal(int signalNumber) {
    // Only async-signal-safe calls here: one write of one byte, errno kept.
    const int saved = errno;
    // A signal that arrives after the destructor has reset the write end writes nothing.
    const int fd = gWakeFd.load();
    if (fd >= 0) {
        const auto byte = static_cast<unsigned char>(signalNumber);
        // The pair is non-blocking, so when it is full the byte is dropped instead of stalling the
        // handler.
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    }
    errno = saved;
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    // A second object made while the first lives installs nothing, and its installed() is false.
    if (gWakeFd.load() >= 0) return;  // another object owns them
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0) return;
    gReadFd = fds[0];
    gWakeFd = fds[1];
    notifier_ = new QSocketNotifier(static_cast<qintptr>(gReadFd), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::drain);

    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // The handlers are installed only after the write end is published and the notifier is
    // connected.
    for (int i = 0; i < 3; ++i) ::sigaction(kSignals[i], &action, &previous_[i]);
}

TerminationSignals::~TerminationSignals() {
    if (!notifier_) return;
    // The earlier handling is restored first, so no handler runs while the descriptors are being
    // closed.
    for (int i = 0; i < 3; ++i) ::sigaction(kSignals[i], &previous_[i], nullptr);
    delete notifier_;
    notifier_ = nullptr;
    // The write end is cleared before it is closed, so the handler stops writing to it.
    const int wake = gWakeFd.exchange(-1);
    ::close(wake);
    ::close(gReadFd);
    gReadFd = -1;
}

void TerminationSignals::drain() {
    unsigned char bytes[16];
    ssize_t n;
    // Reading goes on until the non-blocking socket is empty, and each byte emits one signal with
    // its signal number.
    while ((n = ::read(gReadFd, bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < n; ++i) emit terminationRequested(bytes[i]);
    }
}

}  // namespace korvane::desktop
