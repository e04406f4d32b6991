// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/NoReplaceRename.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace korvane {

Status renameNoReplace(int fromDir, const std::string& fromName, int toDir, const std::string& toName,
                       Renameat2Fn rename2) {
    if (!rename2) rename2 = ::renameat2;
    const char* from = fromName.c_str();
    const char* to = toName.c_str();
    if (rename2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0) return {};
    if (errno != EINVAL && errno != ENOSYS) return Error::fromErrno("renameat2");

    struct stat st {};
    if (::fstatat(fromDir, from, &st, AT_SYMLINK_NOFOLLOW) != 0) return Error::fromErrno("fstatat");

    // A hard link fails atomically when the target exists, so link-then-unlink keeps the
    // guarantee. It cannot move folders, and FAT-like file systems have no hard links.
    if (!S_ISDIR(st.st_mode)) {
        if (::linkat(fromDir, from, toDir, to, 0) == 0) {
            if (::unlinkat(fromDir, from, 0) == 0) return {};
            const int err = errno;
            ::unlinkat(toDir, to, 0);  // back to one name, the original one
            return Error::fromErrno("unlinkat", err);
        }
        if (errno == EEXIST || errno == EXDEV || errno == ENOENT) return Error::fromErrno("linkat");
    }

    // Last resort: a plain rename once the target is seen to be free. Another process could
    // take the name in between; the callers' targets are fresh random names or their own
    // holding folders, where that is not a practical concern.
    struct stat target {};
    if (::fstatat(toDir, to, &target, AT_SYMLINK_NOFOLLOW) == 0) return Error{EEXIST, "renameat"};
    if (errno != ENOENT) return Error::fromErrno("fstatat");
    if (::renameat(fromDir, from, toDir, to) == 0) return {};
    return Error::fromErrno("renameat");
}

}  // namespace korvane
