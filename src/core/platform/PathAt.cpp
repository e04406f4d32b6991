// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/PathAt.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cstring>

namespace korvane {
namespace {

Result<ItemId> statxAt(int folder, const char* name, int flags) {
    struct statx sx {};
    if (::statx(folder, name, flags | AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                STATX_TYPE | STATX_MODE | STATX_INO | STATX_MNT_ID, &sx) != 0) {
        return Error::fromErrno("statx");
    }
    ItemId id;
    id.dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    id.ino = static_cast<ino_t>(sx.stx_ino);
    id.mode = static_cast<mode_t>(sx.stx_mode);
    id.hasMountId = (sx.stx_mask & STATX_MNT_ID) != 0;
    id.mountId = id.hasMountId ? sx.stx_mnt_id : 0;
    return id;
}

}  // namespace

bool ItemId::isFolder() const { return S_ISDIR(mode); }

bool onSameMount(const ItemId& a, const ItemId& b) {
    if (a.dev != b.dev) return false;
    return !(a.hasMountId && b.hasMountId) || a.mountId == b.mountId;
}

Result<ParentAndName> openParent(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    if (p.empty()) return Error{ENOENT, "empty path"};
    if (p == "/") return Error{EBUSY, "the root folder"};

    ParentAndName out;
    const std::size_t slash = p.rfind('/');
    out.prefix = slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
    out.name = slash == std::string::npos ? p : p.substr(slash + 1);
    if (out.name == "." || out.name == "..") return Error{EINVAL, "a path ending in . or .."};

    const int flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    // A parent path the kernel takes whole is opened in one call (the same resolution as the
    // walk below, at a fraction of the calls: this runs for every item of every tree).
    if (!out.prefix.empty() && out.prefix.size() < PATH_MAX) {
        UniqueFd whole(::open(out.prefix.c_str(), flags));
        if (whole) {
            out.parent = std::move(whole);
            return out;
        }
        if (errno != ENAMETOOLONG) return Error::fromErrno("open");
    }
    // One component per call: no single call sees more than one name, so the parent's path
    // may be of any length. openat follows links in these components as open(2) would.
    UniqueFd at(::open(out.prefix.empty() || out.prefix[0] != '/' ? "." : "/", flags));
    if (!at) return Error::fromErrno("open");
    std::size_t pos = 0;
    while (pos < out.prefix.size()) {
        const std::size_t end = out.prefix.find('/', pos);
        const std::string component = out.prefix.substr(pos, end - pos);
        pos = end + 1;
        if (component.empty() || component == ".") continue;
        UniqueFd next(::openat(at.get(), component.c_str(), flags));
        if (!next) return Error::fromErrno("openat");
        at = std::move(next);
    }
    out.parent = std::move(at);
    return out;
}

Result<ItemId> itemAt(int folder, const std::string& name) { return statxAt(folder, name.c_str(), 0); }

Result<ItemId> itemOf(int fd) { return statxAt(fd, "", AT_EMPTY_PATH); }

Result<UniqueFd> openFolderAt(int folder, const std::string& name) {
    // O_DIRECTORY fails before a FIFO or device could be opened, so this never blocks.
    UniqueFd fd(::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return Error::fromErrno("openat");
    return fd;
}

Result<std::vector<std::string>> namesIn(int folderFd) {
    // The stream gets its own descriptor: closedir closes it, and the caller keeps folderFd.
    const int copy = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return Error::fromErrno("fcntl");
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        const int err = errno;
        ::close(copy);
        return Error::fromErrno("fdopendir", err);
    }
    ::rewinddir(dir);
    std::vector<std::string> names;
    int err = 0;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            err = errno;
            break;
        }
        const char* n = entry->d_name;
        if (std::strcmp(n, ".") == 0 || std::strcmp(n, "..") == 0) continue;
        names.emplace_back(n);
    }
    ::closedir(dir);
    if (err != 0) return Error::fromErrno("readdir", err);
    std::sort(names.begin(), names.end());
    return names;
}

std::string errorText(int code) {
    char buf[256];
    return ::strerror_r(code, buf, sizeof buf);  // the GNU form: answers a pointer to the text
}

}  // namespace korvane
