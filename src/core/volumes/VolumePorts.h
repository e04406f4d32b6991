// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the engine asks about volumes, answered by a front end's lists (VolumeLists) or by the
// machine's mount table (SystemWorkspace). Both are called from worker threads.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace korvane {

// The volumes the front end offers for free-space shredding.
class VolumeDirectory {
public:
    virtual ~VolumeDirectory() = default;
    // Position of a free-space path among the offered volumes.
    virtual std::optional<std::size_t> indexOfFreespacePath(const std::string& path) = 0;
    // The free-space path of the volume with this display name; any other text unchanged.
    virtual std::string pathForDisk(const std::string& text) = 0;
    // The display name of a volume path, or nullopt when it names no offered volume.
    virtual std::optional<std::string> getDiskMenuItem(const std::string& path) = 0;
};

// The mounted volumes, read once per run.
class Workspace {
public:
    virtual ~Workspace() = default;
    virtual std::vector<std::string> mountedLocalVolumePaths() = 0;
    virtual std::vector<std::string> mountedRemovableMedia() = 0;
};

}  // namespace korvane
