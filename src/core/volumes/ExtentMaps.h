// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where blocks lie on the device: the free extents of a mounted file system, as its own
// allocator sees them (FS_IOC_GETFSMAP: ext4, xfs), and the extents of one file (FS_IOC_FIEMAP).

#include <cstdint>
#include <optional>
#include <vector>

namespace korvane {

struct DeviceExtent {
    std::uint64_t start = 0;   // bytes from the start of the device
    std::uint64_t length = 0;  // bytes
    std::uint64_t end() const { return start + length; }
};

// The free extents of the file system that holds the open folder, in device order; nullopt
// where the file system has no such map (or the kernel answers nothing).
std::optional<std::vector<DeviceExtent>> freeExtentsOf(int folder);

struct FileExtent {
    std::uint64_t offset = 0;  // in the file
    DeviceExtent place;
    bool unwritten = false;  // allocated but never written: the disk holds what was there before
};

// The extents of an open file, its data flushed first; nullopt where the file system does not map
// them.
std::optional<std::vector<FileExtent>> fileExtentsOf(int file);

std::uint64_t totalLength(const std::vector<DeviceExtent>& extents);

}  // namespace korvane
