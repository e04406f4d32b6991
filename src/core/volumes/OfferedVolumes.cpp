// SPDX-License-Identifier: GPL-3.0-or-later
#include "volumes/OfferedVolumes.h"

#include "platform/Paths.h"

namespace korvane {

std::vector<OfferedVolume> offeredVolumes(const SystemWorkspace& workspace, const FreespacePlaces& places) {
    std::vector<OfferedVolume> out;
    // mountedVolumes() re-reads the mount table. Each element of the temporary result is moved
    // into its entry.
    for (VolumeInfo& v : workspace.mountedVolumes()) {
        auto path = freespacePathFor(v.mountPoint, places);
        if (!path) continue;
        std::string title = v.displayName;
        out.push_back(OfferedVolume{std::move(title), std::move(*path), std::move(v)});
    }
    return out;
}

void VolumeLists::publish(std::vector<OfferedVolume> volumes) {
    // The new list is built before the lock is taken. The swap under the lock means a snapshot
    // taken elsewhere holds either the old list or the new one, and a list already handed out
    // stays alive.
    auto next = std::make_shared<const std::vector<OfferedVolume>>(std::move(volumes));
    std::lock_guard lock(mutex_);
    lists_.swap(next);
}

std::shared_ptr<const std::vector<OfferedVolume>> VolumeLists::snapshot() const {
    std::lock_guard lock(mutex_);
    return lists_;
}

std::optional<std::size_t> VolumeLists::indexOfFreespacePath(const std::string& path) {
    const auto lists = snapshot();
    for (std::size_t i = 0; i < lists->size(); ++i)
        if ((*lists)[i].freespacePath == path) return i;
    return std::nullopt;
}

std::string VolumeLists::pathForDisk(const std::string& text) {
    const auto lists = snapshot();
    for (const auto& v : *lists)
        if (v.title == text) return v.freespacePath;
    // When no title matches, the text itself is returned as if it were already a path.
    return text;
}

std::optional<std::string> VolumeLists::getDiskMenuItem(const std::string& path) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (auto i = indexOfFreespacePath(path)) return (*snapshot())[*i].title;
        // A volume mounted since the last rebuild is found after the rebuild this causes.
        if (attempt == 0 && rebuild_) rebuild_();
    }
    // Reached when the path is still unknown after the one rebuild, or when no rebuild function
    // was given.
    return lastPathComponent(path);
}

}  // namespace korvane
