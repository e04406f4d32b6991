// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The workspace of this machine: its mounted volumes, read from the mount table each time they
// are asked for (the table changes under us; a cached copy would need its own invalidation).

#include <string>
#include <vector>

#include "volumes/SystemRoots.h"
#include "volumes/VolumeListing.h"
#include "volumes/VolumePorts.h"

namespace korvane {

// What the volume menu and the scheduler show and filter by.
struct VolumeInfo {
    std::string mountPoint;
    std::string displayName;
    std::string fileSystemType;  // as the kernel names it: "ext4", "vfat", "nfs4", "fuse.sshfs"
    VolumeKind kind = VolumeKind::Local;
    bool removable = false;  // removable or USB disk, SD card, optical disc
    std::string uuid;        // the file system's UUID, "" when unknown (see volumeUuid)
};

class SystemWorkspace final : public Workspace {
public:
    explicit SystemWorkspace(SystemRoots roots = {}, BlockCountLookup blockCount = statvfsBlockCount());

    // Every listed volume, in the mount table's order. When the table cannot be read the
    // answer is "/" alone: the item driver must still know the startup volume as a volume.
    std::vector<VolumeInfo> mountedVolumes() const;

    // Workspace: the mount points of mountedVolumes(), and of those that are removable.
    std::vector<std::string> mountedLocalVolumePaths() override;
    std::vector<std::string> mountedRemovableMedia() override;

    // The display name of the volume mounted at `path`; for a path that is no mount point, its
    // last component.
    std::string displayNameAtPath(const std::string& path) const;
    // The type of the file system holding `path`, "" when it cannot be told.
    std::string fileSystemTypeAtPath(const std::string& path) const;

private:
    std::vector<MountEntry> readTable() const;
    VolumeInfo describe(const ListedVolume& volume) const;

    SystemRoots roots_;
    BlockCountLookup blockCount_;
};

}  // namespace korvane
