// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The UUID of a mounted file system: what tells apart two volumes that carry the same name (two
// sticks labelled "data"), and finds a volume again wherever it is mounted next time.

#include <optional>
#include <string>

#include "volumes/MountTable.h"
#include "volumes/SystemRoots.h"

namespace korvane {

// udev's /dev/disk/by-uuid link, else udev's database entry, else the file system's superblock
// read through libblkid where this process may read the device (root, the group "disk"). nullopt
// for a mount without a device (tmpfs, a network share) and where none of them can say.
std::optional<std::string> volumeUuid(const MountEntry& mount, const SystemRoots& roots);

}  // namespace korvane
