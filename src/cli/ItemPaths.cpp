// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ItemPaths.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/Paths.h"

namespace korvane::cli {

std::optional<std::string> absoluteItemPath(const std::string& operand, const std::string& cwd) {
    if (operand.empty() || (operand.front() != '/' && cwd.empty())) return std::nullopt;
    const std::string path = standardizedPath(operand.front() == '/' ? operand : cwd + "/" + operand);
    if (path == "/") return path;
    const std::string name = lastPathComponent(path);
    // "." and ".." are folders, never links: the folder they stand for is the item.
    if (name == "." || name == "..") return realPath(path);
    auto parent = realPath(parentPath(path));
    if (!parent) {
        // realpath() gives up on a path longer than PATH_MAX, which the engine reaches folder by
        // folder all the same: the path is then taken as written, if its folder is there.
        if (errno != ENAMETOOLONG || !isRealDirectory(parentPath(path))) return std::nullopt;
        return path;
    }
    return appendPath(*parent, name);
}

std::string workingFolder() {
    std::unique_ptr<char, decltype(&::free)> cwd(::getcwd(nullptr, 0), &::free);
    return cwd ? std::string(cwd.get()) : std::string();
}

}  // namespace korvane::cli
