// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The name under which a volume is shown: in the volume menu, the scheduler's list (which
// stores it), and the progress display.

#include <optional>
#include <string>
#include <string_view>

#include "volumes/MountTable.h"
#include "volumes/SystemRoots.h"

namespace korvane {

// The name of "/" when its file system has no label. A fixed word rather than the host name,
// because the scheduler remembers volumes by display name.
inline constexpr std::string_view kRootVolumeName = "Root";

// The file system's label: first from udev's /dev/disk/by-label links, then from udev's database
// entry for the device. nullopt when neither knows one (no udev, a network share, no label).
std::optional<std::string> volumeLabel(const MountEntry& mount, const SystemRoots& roots);

// The label, else the last component of the mount point (udisks mounts a disk at
// /media/<user>/<label>, so this is usually the label anyway), else kRootVolumeName for "/".
std::string volumeDisplayName(const MountEntry& mount, const SystemRoots& roots);

}  // namespace korvane
