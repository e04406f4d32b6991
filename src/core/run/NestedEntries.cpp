// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/NestedEntries.h"

#include <sys/stat.h>

#include <cstddef>
#include <optional>
#include <utility>

#include "platform/Paths.h"

namespace korvane {
namespace {

// The entry as the kernel reaches it, or nullopt when the folders on the way are not there.
std::optional<std::string> reachedAs(const std::string& entry) {
    const std::string path = standardizedPath(entry);
    // Empty, relative and root paths are never reached: root has no parent folder to resolve.
    if (path.empty() || path.front() != '/' || path == "/") return std::nullopt;
    // Only the parent is resolved; the last component is kept as given, so a link to a folder
    // stays a link.
    auto folder = realPath(parentPath(path));
    if (!folder) return std::nullopt;
    return appendPath(*folder, lastPathComponent(path));
}

bool isRealFolder(const std::string& path) {
    // A link is not followed, so a link to a folder never counts as a folder that holds entries.
    const auto st = statNoFollow(path);
    return st && S_ISDIR(st->st_mode);
}

}  // namespace

std::vector<NestedEntry> dropNestedEntries(std::vector<std::string>& list,
                                           const std::function<bool(const std::string&)>& isVolume) {
    // The first pass asks the file system once per entry. The nested loop below then compares
    // strings only.
    std::vector<std::optional<std::string>> reached;
    std::vector<bool> holds;
    for (const std::string& entry : list) {
        reached.push_back(reachedAs(entry));
        holds.push_back(reached.back() && isRealFolder(*reached.back()) && !isVolume(entry));
    }
    std::vector<NestedEntry> nested;
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < list.size(); ++i) {
        std::optional<std::size_t> holder;
        // An entry that could not be reached has no holder and is kept.
        for (std::size_t j = 0; j < list.size() && reached[i]; ++j) {
            if (j == i || !holds[j]) continue;
            const std::string& folder = *reached[j];
            const std::string& path = *reached[i];
            // With folder "/a/b", the path "/a/b/c" is inside. "/a/bc" fails the '/' test, and
            // "/a/b" itself fails the size test, so duplicate entries never hold each other.
            const bool inside = path.size() > folder.size() + 1 &&
                                path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
            // The shortest containing folder wins, which makes the holder the outermost one.
            if (inside && (!holder || folder.size() < reached[*holder]->size())) holder = j;
        }
        if (holder)
            nested.push_back(NestedEntry{list[i], list[*holder]});
        else
            kept.push_back(list[i]);
    }
    // The kept entries stay in their original order.
    list = std::move(kept);
    return nested;
}

}  // namespace korvane
