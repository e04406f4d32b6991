// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Paths.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>

#include "platform/PathAt.h"

namespace korvane {

// Drops a slash only when the output already ends in one, then strips trailing slashes while more
// than one character is left: "//a///b/" becomes "/a/b", "///" becomes "/", and "" stays "".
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
    // Standardizing first keeps a trailing slash from counting as the last separator: "/a/b/"
    // gives "/a", not "/a/b".
    const std::string p = standardizedPath(path);
    const auto slash = p.rfind('/');
    // A name with no slash, and the empty string, both answer ".".
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return p.substr(0, slash);
}

std::string lastPathComponent(const std::string& path) {
    std::string p = standardizedPath(path);
    // The root has no last name of its own, so it answers itself; "/a/b/" gives "b".
    if (p == "/") return p;
    const auto slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string appendPath(const std::string& folder, const std::string& name) {
    // Neither part is standardized: ("a/", "b") gives "a/b", ("", "b") gives "b".
    if (folder.empty()) return name;
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

bool hasSuffix(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::optional<std::string> realPath(const std::string& path) {
    // With a null buffer realpath allocates the result, which the holder releases with free on
    // every return.
    std::unique_ptr<char, decltype(&::free)> real(::realpath(path.c_str(), nullptr), &::free);
    if (!real) return std::nullopt;
    return std::string(real.get());
}

std::optional<struct stat> statNoFollow(const std::string& path) {
    auto parent = openParent(path);
    if (!parent) return std::nullopt;
    struct stat st {};
    // The last component is examined by name inside its parent's descriptor without following it,
    // so a link reports itself; a failed parent open or stat both answer nullopt.
    if (::fstatat(parent.value().parent.get(), parent.value().name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return st;
}

bool existsNoFollow(const std::string& path) { return statNoFollow(path).has_value(); }

bool isRealDirectory(const std::string& path) {
    auto st = statNoFollow(path);
    // A link to a folder reports a link mode here, so it answers false.
    return st && S_ISDIR(st->st_mode);
}

bool isMountPoint(const std::string& path) {
    auto parent = openParent(path);
    if (!parent) return false;
    auto self = itemAt(parent.value().parent.get(), parent.value().name);
    auto folder = itemOf(parent.value().parent.get());
    // Either identity failing to read answers false rather than guessing.
    return self && folder && !onSameMount(self.value(), folder.value());
}

bool chmodNoFollow(const std::string& path, mode_t mode) {
    auto parent = openParent(path);
    if (!parent) return false;
    // glibc checks the item it opened with O_PATH|O_NOFOLLOW before changing it: never a link.
    return ::fchmodat(parent.value().parent.get(), parent.value().name.c_str(), mode, AT_SYMLINK_NOFOLLOW) ==
           0;
}

bool unlinkItem(const std::string& path) {
    auto parent = openParent(path);
    if (!parent) return false;
    // Flags 0 (no AT_REMOVEDIR) make the call refuse folders.
    return ::unlinkat(parent.value().parent.get(), parent.value().name.c_str(), 0) == 0;
}

}  // namespace korvane
