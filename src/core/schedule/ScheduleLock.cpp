// SPDX-License-Identifier: GPL-3.0-or-later
#include "schedule/ScheduleLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/PathAt.h"
#include "platform/Paths.h"

namespace korvane {
namespace {

// Accepts only an absolute path that names a directory, checked without following a link, owned by
// the effective user and with no group or other permission bits: mode 0700 passes, 0755 fails
// since 0755 & 077 is 055.
bool privateFolder(const std::string& path) {
    if (path.empty() || path.front() != '/') return false;
    const auto st = statNoFollow(path);
    return st && S_ISDIR(st->st_mode) && st->st_uid == ::geteuid() && (st->st_mode & 077) == 0;
}

}  // namespace

// The first private folder wins; the settings folder is the last resort and is used without that
// check.
std::string scheduleLockPath(const EnvironmentLookup& env, const std::string& settingsFolder) {
    if (const auto runtime = env("XDG_RUNTIME_DIR"); runtime && privateFolder(*runtime))
        return appendPath(*runtime, kScheduleLockName);
    if (const std::string run = "/run/user/" + std::to_string(::geteuid()); privateFolder(run))
        return appendPath(run, kScheduleLockName);
    return appendPath(settingsFolder, kScheduleLockName);
}

ScheduleLock::ScheduleLock(const std::string& path) {
    // Never through a link, never anything but our own regular file.
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    if (!fd) {
        problem_ = path + ": " + errorText(errno);
        return;
    }
    struct stat st {};
    // The check is made on the opened descriptor, not on the path again. O_CREAT also opens a file
    // that already exists, so a file of another user's is refused here.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        problem_ = path + ": not a file of this user's";
        return;
    }
    // LOCK_NB makes this a single try. EINTR tries again, EWOULDBLOCK means another descriptor
    // holds the lock, and any other error becomes problem_, so busy_ and problem_ are never both
    // set. On every early return the local descriptor is closed.
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) {
            busy_ = true;
        } else {
            problem_ = path + ": " + errorText(errno);
        }
        return;
    }
    // Only a lock actually taken reaches fd_, which is what makes held() true.
    fd_ = std::move(fd);
}

}  // namespace korvane
