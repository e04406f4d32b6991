// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Tells when the mount table changes (a mount, an unmount or a remount anywhere in this mount
// namespace). The kernel marks an open mountinfo file with POLLPRI | POLLERR after each change
// and re-arms it on the next poll, so one descriptor serves for the life of the program; the
// table itself must be read anew after each wake-up.

#include <chrono>
#include <string>

#include "platform/Result.h"
#include "platform/UniqueFd.h"

namespace korvane {

class MountWatcher {
public:
    enum class Wait { Changed, TimedOut };

    static Result<MountWatcher> open(const std::string& mountInfoPath = "/proc/self/mountinfo");

    // For an event loop: watch it for "exceptional" readiness (POLLPRI; Qt's
    // QSocketNotifier::Exception). It always reads as readable, so readiness to read means nothing.
    int fd() const { return fd_.get(); }

    // Blocks until the table changes or the timeout passes; a signal does not end the wait early.
    Result<Wait> waitForChange(std::chrono::milliseconds timeout) const;

private:
    explicit MountWatcher(UniqueFd fd) : fd_(std::move(fd)) {}
    UniqueFd fd_;
};

}  // namespace korvane
