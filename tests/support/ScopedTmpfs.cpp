// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ScopedTmpfs.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "volumes/FreeBytes.h"

namespace korvane::test {

bool runningAsRoot() { return ::geteuid() == 0; }

// The mount point is always parent/tmpfs, so one parent holds at most one of these. Failures do
// not throw: they leave mounted_ false and put the reason in error_.
ScopedTmpfs::ScopedTmpfs(const std::string& parent, long long bytes, const std::string& options)
    : path_(parent + "/tmpfs") {
    if (::mkdir(path_.c_str(), 0700) != 0) {
        error_ = std::string("mkdir: ") + std::strerror(errno);
        return;
    }
    // The size option caps the tmpfs so a test can fill it. For example, bytes 1048576 with
    // options "nr_inodes=16" gives "size=1048576,mode=0700,nr_inodes=16".
    std::string opts = "size=" + std::to_string(bytes) + ",mode=0700";
    if (!options.empty()) opts += "," + options;
    if (::mount("tmpfs", path_.c_str(), "tmpfs", 0, opts.c_str()) != 0) {
        error_ = std::string("mount: ") + std::strerror(errno);
        return;
    }
    mounted_ = true;
}

// MNT_DETACH detaches the mount even while files in it are still open. The rmdir runs whether or
// not the mount succeeded, and its result is not checked.
ScopedTmpfs::~ScopedTmpfs() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    ::rmdir(path_.c_str());
}

long long freeBytes(const std::string& path) { return freeBytesAt(path); }

}  // namespace korvane::test
