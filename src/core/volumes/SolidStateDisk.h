// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether a path lies on a solid-state disk, from what sysfs says about the disk under it.

#include <string>

#include "platform/SystemConsole.h"
#include "volumes/BlockDevice.h"
#include "volumes/SystemRoots.h"

namespace korvane {

enum class Media { SolidState, Rotational, Unknown };

// Devices stacked deeper than this (dm over md over dm ...) are not followed: the answer is
// Unknown. Real stacks are three or four deep; the limit also ends a loop in a broken tree.
inline constexpr int kMaxStackedDevices = 9;

// The medium of a block device: a partition answers for its disk; a device made of others
// (device mapper, md, LVM) is rotational when any part is, solid-state when every part is;
// otherwise the disk's queue/rotational flag (0 = solid state). Anything unreadable is Unknown.
Media mediaOfBlockDevice(const DeviceNumber& device, const std::string& sysRoot);

// path -> its mount (statx mount id) -> the mount's block device -> mediaOfBlockDevice.
// When the path's disk cannot be found (no such path, a network share, tmpfs), writes
// "Could not find io classes of disk" to the console and answers false. Unknown media answer
// false without a line.
bool pathIsOnSolidStateDisk(const char* path, const SystemRoots& roots = {},
                            const ConsoleSink& console = systemConsole());

}  // namespace korvane
