// SPDX-License-Identifier: GPL-3.0-or-later
#include "volumes/MountWatcher.h"

#include <fcntl.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>

namespace korvane {

Result<MountWatcher> MountWatcher::open(const std::string& mountInfoPath) {
    UniqueFd fd(::open(mountInfoPath.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return Error::fromErrno("open " + mountInfoPath);
    return MountWatcher(std::move(fd));
}

Result<MountWatcher::Wait> MountWatcher::waitForChange(std::chrono::milliseconds timeout) const {
    using Clock = std::chrono::steady_clock;
    // The deadline is fixed once, so each retry after EINTR or a wake-up with no change polls only
    // for the time still left. A negative remainder is clamped to 0, which gives one last poll
    // that does not block.
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() < 0) left = std::chrono::milliseconds(0);
        pollfd p{fd_.get(), POLLPRI, 0};
        // The timeout is capped at 2^30 ms so that it fits poll's int; a longer wait simply loops
        // again.
        int n = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1LL << 30)));
        if (n < 0) {
            if (errno == EINTR) continue;
            return Error::fromErrno("poll mountinfo");
        }
        if (n == 0) return Wait::TimedOut;
        // POLLPRI or POLLERR is the kernel's mark of a changed table. POLLNVAL means the
        // descriptor is not open.
        if (p.revents & (POLLPRI | POLLERR)) return Wait::Changed;
        if (p.revents & POLLNVAL) return Error{EBADF, "poll mountinfo: descriptor not open"};
        // Only POLLIN, which an unchanged mountinfo also reports: keep waiting.
        if (left.count() == 0) return Wait::TimedOut;
    }
}

}  // namespace korvane
