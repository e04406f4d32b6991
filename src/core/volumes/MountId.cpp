// SPDX-License-Identifier: GPL-3.0-or-later
// glibc 2.36's struct statx has no stx_mnt_id member yet, so this file speaks to the kernel
// with the kernel's own structure and keeps <sys/stat.h> out of the way.
#include "volumes/MountId.h"

#include <fcntl.h>
#include <linux/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace korvane {

Result<std::uint64_t> mountIdOfPath(const std::string& path) {
    struct statx sx {};
    if (::syscall(SYS_statx, AT_FDCWD, path.c_str(), AT_NO_AUTOMOUNT, STATX_MNT_ID, &sx) != 0) {
        return Error::fromErrno("statx " + path);
    }
    // Kernels before 5.8 answer without the field; say so rather than hand back 0.
    if ((sx.stx_mask & STATX_MNT_ID) == 0) return Error{ENOTSUP, "statx gave no mount id for " + path};
    return std::uint64_t{sx.stx_mnt_id};
}

}  // namespace korvane
