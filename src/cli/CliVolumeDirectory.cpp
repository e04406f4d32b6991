// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CliVolumeDirectory.h"

#include "platform/Paths.h"
#include "volumes/BackupExclusion.h"

namespace korvane::cli {

CliVolumeDirectory::Lister systemVolumeLister() {
    return [] {
        std::vector<OfferedVolume> volumes = offeredVolumes(SystemWorkspace());
        // As the windows' volume lists do, for a backup service that Linux does not have (a
        // step that does nothing, kept in the same place).
        for (const OfferedVolume& v : volumes) {
            if (v.freespacePath == v.volume.mountPoint)
                excludePathFromBackup(appendPath(v.volume.mountPoint, "Korvane X Freespace"));
        }
        return volumes;
    };
}

CliVolumeDirectory::CliVolumeDirectory(Lister lister)
    : lister_(std::move(lister)), lists_([this] { relist(); }) {
    relist();
}

void CliVolumeDirectory::relist() {
    std::vector<OfferedVolume> all = lister_();
    std::lock_guard lock(mutex_);
    all.insert(all.end(), added_.begin(), added_.end());
    lists_.publish(std::move(all));
}

void CliVolumeDirectory::add(OfferedVolume volume) {
    {
        std::lock_guard lock(mutex_);
        added_.push_back(std::move(volume));
    }
    relist();
}

}  // namespace korvane::cli
