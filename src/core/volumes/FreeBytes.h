// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How much free space a file system has for this process, and how it is said.

#include <cstdint>
#include <string>

namespace korvane {

// Effective uid 0, or CAP_SYS_RESOURCE in the effective set: what the kernel's file systems
// ask before they hand out their reserved blocks.
bool processMayUseReservedBlocks();

// Free bytes an ordinary user may fill on the file system holding path (f_bavail × f_frsize);
// 0 when it cannot be measured.
std::int64_t freeBytesAt(const std::string& path);

struct FreeBytes {
    std::int64_t fillable = 0;  // what this process may fill
    std::int64_t reserved = 0;  // free blocks kept for the administrator that it may not
};
// The free bytes of the file system holding path, for a process that may or may not write the
// reserved blocks (f_bfree rather than f_bavail); zeros when it cannot be measured.
FreeBytes freeBytesFor(const std::string& path, bool mayUseReservedBlocks);

// "6.1 MB": decimal units, one decimal below a thousand of the unit.
std::string byteCountText(std::int64_t bytes);

}  // namespace korvane
