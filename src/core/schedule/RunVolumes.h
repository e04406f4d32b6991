// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which volumes a scheduled run treats: those its "D_Disk" mode takes among the mounted ones,
// then the ones chosen by name, as free-space paths in that order and without repeats.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "schedule/ScheduleRecord.h"
#include "volumes/OfferedVolumes.h"
#include "volumes/SystemWorkspace.h"

namespace korvane {

// One item of the list of volumes to choose one by one: every offered volume, then every chosen
// name that is not mounted now (remembered, with no free-space path).
struct SpecificDisk {
    std::string title;
    std::string freespacePath;  // "" for a remembered volume that is not mounted
    bool chosen = false;        // its title is in "D_SpecificDisks"
};
std::vector<SpecificDisk> specificDisks(const ScheduleRecord& record,
                                        const std::vector<OfferedVolume>& offered);

// Network file systems and optical discs, which a mode that takes volumes by kind leaves out
// (a run over a network would fill a server, and a disc cannot be written). The startup volume
// and a volume chosen by name are taken whatever their file system.
bool isNetworkOrOpticalFileSystem(const VolumeInfo& volume);

using FreespacePathLookup = std::function<std::optional<std::string>(const std::string& path)>;

// offered: the mounted volumes that have a free-space path, in the mount table's order.
// disks: the list above, built from the same volumes.
std::vector<std::string> volumesOfRun(const ScheduleRecord& record, const std::vector<OfferedVolume>& offered,
                                      const std::vector<SpecificDisk>& disks,
                                      const FreespacePathLookup& freespacePathFor);

}  // namespace korvane
