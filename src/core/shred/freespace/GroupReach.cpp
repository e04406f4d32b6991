// SPDX-License-Identifier: GPL-3.0-or-later
#include "shred/freespace/GroupReach.h"

#include <fcntl.h>
#include <linux/falloc.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <xfs/xfs.h>

#include <algorithm>
#include <map>

namespace korvane {
namespace {

struct OwnedExtent {
    int file = -1;
    FileExtent extent;
};

// Gives back `bytes` of the fill's own blocks in one group, from its highest extents down, each
// cut from its end: the blocks before them stay to serve as anchors.
std::vector<DeviceExtent> giveBack(std::vector<OwnedExtent*> inGroup, std::uint64_t bytes,
                                   std::uint64_t block) {
    std::vector<DeviceExtent> given;
    std::sort(inGroup.begin(), inGroup.end(), [](const OwnedExtent* a, const OwnedExtent* b) {
        return a->extent.place.start > b->extent.place.start;
    });
    std::uint64_t got = 0;
    for (OwnedExtent* owned : inGroup) {
        if (got >= bytes) break;
        FileExtent& e = owned->extent;
        // One block of each extent stays.
        if (e.place.length <= block) continue;
        const std::uint64_t take =
            std::min(e.place.length - block, (bytes - got + block - 1) / block * block);
        const std::uint64_t from = e.offset + e.place.length - take;
        if (::fallocate(owned->file, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(from),
                        static_cast<off_t>(take)) != 0)
            continue;
        e.place.length -= take;
        given.push_back({e.place.end(), take});
        got += take;
    }
    return given;
}

}  // namespace

bool canReachGroupReserves(int folder) {
    struct statfs fs {};
    if (::fstatfs(folder, &fs) != 0 || fs.f_type != XFS_SUPER_MAGIC) return false;
    struct xfs_fsop_geom geometry {};
    if (::ioctl(folder, XFS_IOC_FSGEOMETRY, &geometry) != 0) return false;
    return (geometry.flags & XFS_FSOP_GEOM_FLAGS_REFLINK) != 0;
}

std::vector<DeviceExtent> withoutExtents(const std::vector<DeviceExtent>& free,
                                         std::vector<DeviceExtent> ours) {
    std::sort(ours.begin(), ours.end(),
              [](const DeviceExtent& a, const DeviceExtent& b) { return a.start < b.start; });
    std::vector<DeviceExtent> left;
    for (const DeviceExtent& f : free) {
        std::uint64_t at = f.start;
        for (const DeviceExtent& o : ours) {
            if (o.end() <= at || o.start >= f.end()) continue;
            if (o.start > at) left.push_back({at, o.start - at});
            at = std::max(at, o.end());
        }
        if (at < f.end()) left.push_back({at, f.end() - at});
    }
    return left;
}

GroupReachResult reachGroupReserves(int folder, const std::vector<DeviceExtent>& unreached,
                                    const std::vector<int>& fillFiles, const GroupReachPorts& ports) {
    GroupReachResult result;
    struct xfs_fsop_geom geometry {};
    if (unreached.empty() || ::ioctl(folder, XFS_IOC_FSGEOMETRY, &geometry) != 0) return result;
    const std::uint64_t block = geometry.blocksize;
    const std::uint64_t groupBytes = static_cast<std::uint64_t>(geometry.agblocks) * block;
    const auto groupOf = [groupBytes](std::uint64_t at) { return at / groupBytes; };

    std::vector<OwnedExtent> owned;
    for (const int file : fillFiles) {
        const auto extents = fileExtentsOf(file);
        if (!extents) continue;
        for (const FileExtent& e : *extents)
            if (!e.unwritten && e.place.length >= block) owned.push_back({file, e});
    }
    std::map<std::uint64_t, std::uint64_t> needed;
    for (const DeviceExtent& u : unreached) needed[groupOf(u.start)] += u.length;
    for (const auto& [group, bytes] : needed) {
        std::vector<OwnedExtent*> inGroup;
        for (OwnedExtent& o : owned)
            if (groupOf(o.extent.place.start) == group) inGroup.push_back(&o);
        // A little more than the blocks to reach: the group's own free-list keeps a few.
        const auto given = giveBack(inGroup, bytes + 16 * block, block);
        result.ours.insert(result.ours.end(), given.begin(), given.end());
    }
    // Blocks freed in a transaction that is not yet on the disk are not handed out again.
    ::syncfs(folder);

    for (const DeviceExtent& u : unreached) {
        if (ports.cancelled && ports.cancelled()) break;
        const std::uint64_t group = groupOf(u.start);
        const OwnedExtent* below = nullptr;
        const OwnedExtent* above = nullptr;
        for (const OwnedExtent& o : owned) {
            const DeviceExtent& p = o.extent.place;
            if (groupOf(p.start) != group || p.length < block) continue;
            if (p.end() <= u.start && (!below || p.end() > below->extent.place.end())) below = &o;
            if (p.start >= u.end() && (!above || p.start < above->extent.place.start)) above = &o;
        }
        // A range allocated just before a block of the file is placed just before that block on
        // the disk only while the gap is at most four times the range (xfs's heuristic).
        if (!below && above && above->extent.place.start - u.start > 4 * u.length) above = nullptr;
        const UniqueFd file(ports.newFillFile());
        if (!file) break;
        std::uint64_t at = 0;
        if (below || above) {
            file_clone_range clone{};
            if (below) {
                // The last block of the extent before: a range `gap` past it in the file is placed
                // `gap` past the block's end on the disk.
                clone.src_fd = below->file;
                clone.src_offset = below->extent.offset + below->extent.place.length - block;
                clone.dest_offset = 0;
                at = block + (u.start - below->extent.place.end());
            } else {
                // Only the extent after: a range that ends `gap` before the block in the file is
                // placed to end `gap` before it on the disk.
                clone.src_fd = above->file;
                clone.src_offset = above->extent.offset;
                clone.dest_offset = above->extent.place.start - u.start;
            }
            clone.src_length = block;
            if (::ioctl(file.get(), FICLONERANGE, &clone) != 0) continue;
        }
        // Without a neighbour of ours (the first free blocks of a group, after its headers), the
        // range goes where the allocator puts a new file's first blocks: in a group that is not
        // the file's own, the smallest free extent that holds it, which is this one when it fits
        // exactly.
        if (::fallocate(file.get(), 0, static_cast<off_t>(at), static_cast<off_t>(u.length)) != 0) continue;
        // Wherever the range landed, it holds free blocks now: all of them get the passes.
        ports.overwrite(file.get(), at, u.length);
        if (const auto extents = fileExtentsOf(file.get())) {
            for (const FileExtent& e : *extents)
                if (e.offset >= at && e.offset < at + u.length && !e.unwritten)
                    result.placed.push_back(e.place);
        }
    }
    return result;
}

}  // namespace korvane
