// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What follows a fill's first pass through the volume, while the fill files still hold it:
// - the tail: after the first refusal, free fragments too small for the big writes remain, and
//   blocks freed in a transaction not yet on the disk are not handed out until it is (syncfs);
//   block-sized writes take them, round after round while a round still gains;
// - blocks a failed writeback left allocated but unwritten (xfs answers a full volume so),
//   written now;
// - on xfs, the blocks it keeps free in every allocation group for its own trees
//   (GroupReach.h), and its metadata brought to its place (volumes/XfsLogTail.h);
// and then the measure of what stayed free: what the fill did not reach.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/UniqueFd.h"
#include "shred/ForkWriter.h"
#include "volumes/ExtentMaps.h"

namespace korvane {

// Free space that a fill may leave without saying so: other programs free a few blocks of their
// own between the fill's last write and its measure. Measured after the fill with every step
// below, as root: 0 bytes left free on ext4 with 1 KiB and 4 KiB blocks, on xfs and on vfat.
inline constexpr std::int64_t kUnreachedAllowanceBlocks = 64;

struct FillPorts {
    // The next fill file of the folder, open for reading and writing; invalid when none can be
    // made.
    std::function<UniqueFd()> nextFillFile;
    // Overwrites [from, from + length) of an open fill file with the plan, in pieces of `piece`
    // bytes; `done` gets what got through.
    std::function<WriteRefusal(int file, std::int64_t from, std::int64_t length, std::size_t piece,
                               std::int64_t* done)>
        overwrite;
    std::function<bool()> cancelled;
    // Bytes this process may still fill (without the administrator's blocks where it may not
    // write them): a tail round writes no more.
    std::function<std::int64_t()> fillable;
    // Removes the fill file made last, which got nothing.
    std::function<void()> dropLastFillFile;
};

struct FillCoverage {
    std::int64_t unreached = 0;  // bytes of free space the fill never wrote
    std::int64_t blockSize = 0;
    bool measured = false;
};

class FillCompletion {
public:
    FillCompletion(int folder, FillPorts ports) : folder_(folder), ports_(std::move(ports)) {}

    void fillTail();
    // fillFiles: every fill file of the folder, open for reading and writing.
    void reachTheRest(const std::vector<int>& fillFiles, const std::string& sysRoot,
                      const std::string& procRoot);
    FillCoverage measure(const std::vector<int>& fillFiles) const;

private:
    int folder_;
    FillPorts ports_;
    std::vector<DeviceExtent> givenBack_;  // the fill's own blocks, freed again to reach others
};

}  // namespace korvane
