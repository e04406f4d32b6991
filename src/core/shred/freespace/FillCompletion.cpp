// SPDX-License-Identifier: GPL-3.0-or-later
#include "shred/freespace/FillCompletion.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <limits>

#include "shred/freespace/GroupReach.h"
#include "volumes/XfsLogTail.h"

namespace korvane {
namespace {

// Caps the tail rounds; a round also ends the tail early when nothing is fillable, no fill file
// can be made, or the new file got no blocks.
constexpr int kTailRounds = 16;

// st_blocks counts 512-byte units whatever the file system's block size, so 8 units give 4096
// bytes; a failed fstat reads as 0, which fillTail takes as a round that gained nothing.
std::int64_t allocatedBytes(int file) {
    struct stat st {};
    return ::fstat(file, &st) == 0 ? static_cast<std::int64_t>(st.st_blocks) * 512 : 0;
}

}  // namespace

void FillCompletion::fillTail() {
    struct statvfs fs {};
    if (::fstatvfs(folder_, &fs) != 0) return;
    // Block-sized pieces let the writes land in free fragments too small for the big writes of the
    // first pass.
    const auto block = static_cast<std::size_t>(fs.f_bsize);
    for (int round = 0; round < kTailRounds && !ports_.cancelled(); ++round) {
        ::syncfs(folder_);
        const std::int64_t room = ports_.fillable();
        if (room <= 0) return;
        const UniqueFd file = ports_.nextFillFile();
        if (!file) return;
        std::int64_t done = 0;
        ports_.overwrite(file.get(), 0, room, block, &done);
        // A file with no blocks shows the round gained nothing; it is removed so the later steps
        // and the clean-up do not count it.
        if (allocatedBytes(file.get()) == 0) {
            ports_.dropLastFillFile();
            return;
        }
    }
}

void FillCompletion::reachTheRest(const std::vector<int>& fillFiles, const std::string& sysRoot,
                                  const std::string& procRoot) {
    // Allocated, never written: the data before stays under the fill file.
    for (const int file : fillFiles) {
        if (ports_.cancelled()) return;
        const auto extents = fileExtentsOf(file);
        if (!extents) continue;
        for (const FileExtent& e : *extents)
            if (e.unwritten)
                ports_.overwrite(file, static_cast<std::int64_t>(e.offset),
                                 static_cast<std::int64_t>(e.place.length), kChunkSize, nullptr);
    }
    // At most three rounds: each takes the free extents, minus the fill's own blocks already given
    // back, and stops once nothing is left or nothing was placed.
    if (canReachGroupReserves(folder_)) {
        for (int round = 0; round < 3 && !ports_.cancelled(); ++round) {
            ::syncfs(folder_);
            const auto free = freeExtentsOf(folder_);
            if (!free) break;
            const auto unreached = withoutExtents(*free, givenBack_);
            if (unreached.empty()) break;
            GroupReachPorts reach;
            reach.newFillFile = [this] { return ports_.nextFillFile().release(); };
            reach.overwrite = [this](int file, std::uint64_t offset, std::uint64_t length) {
                return ports_
                    .overwrite(file, static_cast<std::int64_t>(offset), static_cast<std::int64_t>(length),
                               kChunkSize, nullptr)
                    .error;
            };
            reach.cancelled = ports_.cancelled;
            const GroupReachResult result = reachGroupReserves(folder_, unreached, fillFiles, reach);
            // The blocks given back are remembered, so later rounds and the measure do not count
            // them as unreached.
            givenBack_.insert(givenBack_.end(), result.ours.begin(), result.ours.end());
            if (result.placed.empty()) break;
        }
    }
    ::syncfs(folder_);
    waitForXfsLogTail(folder_, sysRoot, procRoot, ports_.cancelled);
}

FillCoverage FillCompletion::measure(const std::vector<int>& fillFiles) const {
    FillCoverage coverage;
    ::syncfs(folder_);
    struct statvfs fs {};
    if (::fstatvfs(folder_, &fs) != 0) return coverage;
    coverage.blockSize = static_cast<std::int64_t>(fs.f_frsize);
    coverage.measured = true;
    if (const auto free = freeExtentsOf(folder_)) {
        // For example, free extents of 4096 bytes each at three places, one of them given back,
        // leave 8192 bytes; each unwritten extent of a fill file then adds its length.
        coverage.unreached = static_cast<std::int64_t>(totalLength(withoutExtents(*free, givenBack_)));
    } else {
        // Without the file system's map: all its free blocks, the administrator's included.
        coverage.unreached = static_cast<std::int64_t>(fs.f_bfree) * static_cast<std::int64_t>(fs.f_frsize);
    }
    for (const int file : fillFiles) {
        const auto extents = fileExtentsOf(file);
        if (!extents) continue;
        for (const FileExtent& e : *extents)
            if (e.unwritten) coverage.unreached += static_cast<std::int64_t>(e.place.length);
    }
    return coverage;
}

}  // namespace korvane
