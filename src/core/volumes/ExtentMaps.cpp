// SPDX-License-Identifier: GPL-3.0-or-later
#include "volumes/ExtentMaps.h"

#include <linux/fiemap.h>
#include <linux/fs.h>
#include <linux/fsmap.h>
#include <sys/ioctl.h>

#include <cstring>
#include <numeric>

namespace korvane {
namespace {

// Records asked for per ioctl call, by both maps. Larger maps take several calls.
constexpr unsigned kBatch = 512;

}  // namespace

std::optional<std::vector<DeviceExtent>> freeExtentsOf(int folder) {
    // The header is followed directly by room for kBatch records, in one buffer that the vector
    // frees on return.
    std::vector<char> buffer(sizeof(fsmap_head) + kBatch * sizeof(fsmap));
    auto* head = reinterpret_cast<fsmap_head*>(buffer.data());
    // Zeroing the header leaves the low key fmh_keys[0] all zero, so the query starts at the very
    // first record.
    std::memset(head, 0, sizeof(fsmap_head));
    head->fmh_count = kBatch;
    // From the first record to the last of every device.
    head->fmh_keys[1].fmr_device = UINT32_MAX;
    head->fmh_keys[1].fmr_physical = UINT64_MAX;
    head->fmh_keys[1].fmr_owner = UINT64_MAX;
    head->fmh_keys[1].fmr_offset = UINT64_MAX;
    head->fmh_keys[1].fmr_flags = UINT32_MAX;
    std::vector<DeviceExtent> free;
    for (;;) {
        // A failure on any call, even after some batches, drops what was gathered and answers
        // nullopt.
        if (::ioctl(folder, FS_IOC_GETFSMAP, head) != 0) return std::nullopt;
        if (head->fmh_entries == 0) break;
        for (unsigned i = 0; i < head->fmh_entries; ++i) {
            const fsmap& record = head->fmh_recs[i];
            // Only records owned by FMR_OWN_FREE are kept. Their start and length are already in
            // bytes.
            if (record.fmr_owner == FMR_OWN_FREE) free.push_back({record.fmr_physical, record.fmr_length});
        }
        // A last record flagged FMR_OF_LAST ends the map. Otherwise fsmap_advance copies that
        // record into the low key, so the next call resumes after it.
        if (head->fmh_recs[head->fmh_entries - 1].fmr_flags & FMR_OF_LAST) break;
        fsmap_advance(head);
    }
    return free;
}

std::optional<std::vector<FileExtent>> fileExtentsOf(int file) {
    std::vector<char> buffer(sizeof(fiemap) + kBatch * sizeof(fiemap_extent));
    auto* map = reinterpret_cast<fiemap*>(buffer.data());
    std::vector<FileExtent> extents;
    std::uint64_t from = 0;
    for (;;) {
        // The header is cleared on each pass because the kernel writes the mapped count and flags
        // back into it.
        std::memset(map, 0, sizeof(fiemap));
        map->fm_start = from;
        map->fm_length = FIEMAP_MAX_OFFSET - from;
        // FIEMAP_FLAG_SYNC flushes the file's data first, so blocks still awaiting allocation have
        // places on the disk to report.
        map->fm_flags = FIEMAP_FLAG_SYNC;
        map->fm_extent_count = kBatch;
        if (::ioctl(file, FS_IOC_FIEMAP, map) != 0) return std::nullopt;
        if (map->fm_mapped_extents == 0) break;
        bool last = false;
        for (unsigned i = 0; i < map->fm_mapped_extents; ++i) {
            const fiemap_extent& e = map->fm_extents[i];
            extents.push_back(
                {e.fe_logical, {e.fe_physical, e.fe_length}, (e.fe_flags & FIEMAP_EXTENT_UNWRITTEN) != 0});
            // The next query starts where the last extent ended. An extent at 0 of length 4096
            // gives from = 4096.
            from = e.fe_logical + e.fe_length;
            last = last || (e.fe_flags & FIEMAP_EXTENT_LAST) != 0;
        }
        // The loop ends at an extent flagged FIEMAP_EXTENT_LAST, or earlier when a call maps none.
        if (last) break;
    }
    return extents;
}

std::uint64_t totalLength(const std::vector<DeviceExtent>& extents) {
    // Sums in 64 bits from 0, so an empty list gives 0.
    return std::accumulate(extents.begin(), extents.end(), std::uint64_t{0},
                           [](std::uint64_t sum, const DeviceExtent& e) { return sum + e.length; });
}

}  // namespace korvane
