#include "platform/Paths.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace korvane {

std::string standardizedPath(const std::string& path) {
    std::string out;
    for (char c : path) {
        if (c == '/' && !out.empty() && out.back() == '/') continue;
        out.push_back(c);
    }
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

std::string parentPath(const std::string& path) {
    const std::string p = standardizedPath(path);
    const auto slash = p.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return p.substr(0, slash);
}

std::string lastPathComponent(const std::string& path) {
    const std::string p = standardizedPath(path);
    if (p == "/") return p;
    const auto slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string appendPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

bool hasSuffix(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::optional<struct stat> statNoFollow(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    return st;
}

bool existsNoFollow(const std::string& path) { return statNoFollow(path).has_value(); }

bool isRealDirectory(const std::string& path) {
    auto st = statNoFollow(path);
    return st && S_ISDIR(st->st_mode);
}

bool isMountPoint(const std::string& path) {
    struct statx self {}, parent {};
    const unsigned mask = STATX_MNT_ID;
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, mask, &self) != 0) return false;
    if (!S_ISDIR(self.stx_mode)) return false;
    if (::statx(AT_FDCWD, parentPath(path).c_str(), AT_SYMLINK_NOFOLLOW, mask, &parent) != 0) return false;
    if (self.stx_dev_major != parent.stx_dev_major || self.stx_dev_minor != parent.stx_dev_minor) return true;
    return (self.stx_mask & STATX_MNT_ID) && (parent.stx_mask & STATX_MNT_ID) && self.stx_mnt_id != parent.stx_mnt_id;
}

}  // namespace korvane
