// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// xfs keeps, in every allocation group, a number of free blocks for the growth of its own
// metadata trees: no data write may take them, so a fill ends with them still free and with what
// a deleted file left in them. It keeps a count, not particular blocks. So the fill frees as many
// of its own, already overwritten, blocks in that group as it needs, and then has a new fill file
// take exactly the blocks it never wrote: the file shares one block of a fill file that lies just
// before them (a reflink copy, no new block), and a range allocated just past that block is
// placed by xfs where the block ends, plus the gap in the file. What stays free afterwards is the
// fill's own blocks.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/UniqueFd.h"
#include "volumes/ExtentMaps.h"

namespace korvane {

struct GroupReachPorts {
    // Makes the next fill file in the fill folder, open for reading and writing; invalid when
    // it cannot be made.
    std::function<int()> newFillFile;
    // Writes the overwrite plan's passes over [offset, offset + length) of an open fill file,
    // flushed; 0 or the errno that stopped it.
    std::function<int(int file, std::uint64_t offset, std::uint64_t length)> overwrite;
    std::function<bool()> cancelled;
};

struct GroupReachResult {
    std::vector<DeviceExtent> ours;    // blocks the fill wrote that it gave back to reach the rest
    std::vector<DeviceExtent> placed;  // blocks taken by the new fill files, overwritten
};

// unreached: the free extents the fill never wrote (from the free-space map at its peak);
// fillFiles: the fill's files, open for writing. The fill folder is `folder`.
GroupReachResult reachGroupReserves(int folder, const std::vector<DeviceExtent>& unreached,
                                    const std::vector<int>& fillFiles, const GroupReachPorts& ports);

// Whether the file system holding the open folder is an xfs with shared blocks (reflink).
bool canReachGroupReserves(int folder);

// Extents of `free` that no extent of `ours` covers, cut where they overlap.
std::vector<DeviceExtent> withoutExtents(const std::vector<DeviceExtent>& free,
                                         std::vector<DeviceExtent> ours);

}  // namespace korvane
