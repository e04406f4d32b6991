// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Fill folders that a fill ended by a crash, kill -9 or a power cut left behind: their files can
// hold the whole free space of a volume until the next fill of that volume. Front ends clear
// them at start-up. A folder that a live fill holds (its lock) is never touched.

#include <cstdint>
#include <string>
#include <vector>

#include "volumes/OfferedVolumes.h"

namespace korvane {

struct LeftoverFill {
    std::string volume;           // the volume's display name
    std::string folder;           // the fill folder
    std::int64_t bytes = 0;       // allocated bytes of the fill files removed
    bool folderRemoved = false;   // false when something else in it was left where it is
    std::string mountPoint = {};  // the volume's mount point
};

// Looks for a fill folder of this user in each volume's free-space path, where a fill of it
// would make one, and removes its fill files ("FreeSpace.N", already overwritten by the plan
// when they were written) and then the folder. Anything else in the folder stays, and with it
// the folder; a folder without fill files is left alone. Gives what it removed.
std::vector<LeftoverFill> removeLeftoverFills(const std::vector<OfferedVolume>& volumes);

// The same leftovers, found and measured (the bytes removing them would give back) without
// touching anything: for a command that only says they are there.
std::vector<LeftoverFill> findLeftoverFills(const std::vector<OfferedVolume>& volumes);

// The line a front end writes on standard error for one of them.
std::string leftoverFillLine(const LeftoverFill& leftover);

// A fill killed outright may have left its volume's reserve lowered (LoweredReserve.h): the
// record in each fill folder of ours that no live fill holds puts it back. Front ends do this at
// start-up, before anything else; it acts even where leftover fill files are only named. Gives a
// line for standard error per volume put right, or per record that could not be used.
std::vector<std::string> restoreLeftoverReserves(const std::vector<OfferedVolume>& volumes);

}  // namespace korvane
