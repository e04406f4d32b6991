// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The block device under a mount, and what sysfs says about its disk.

#include <optional>
#include <string>

#include "volumes/MountTable.h"

namespace korvane {

struct DeviceNumber {
    unsigned major = 0;
    unsigned minor = 0;
    bool operator==(const DeviceNumber&) const = default;
};

// The block device that holds a mount: its maj:min, or, when the kernel gave the file system an
// anonymous number (major 0: btrfs, zfs and the like), the device node named as the mount's
// source under /dev. A mount with neither (tmpfs, network shares) has none.
std::optional<DeviceNumber> deviceOfMount(const MountEntry& mount, const std::string& devRoot);

// The mount source "/dev/x" as a path under devRoot, or "" when the source is not under /dev.
std::string deviceNodePath(const std::string& source, const std::string& devRoot);

// The device's folder in sysfs with every link resolved (sysRoot/dev/block/MAJ:MIN), or "" when
// sysfs does not know the device.
std::string blockDeviceDirectory(const DeviceNumber& device, const std::string& sysRoot);

// The whole disk a device folder belongs to: the parent folder of a partition, else itself.
std::string diskDirectoryOf(const std::string& deviceDirectory);

// Removable media as a desktop user sees them: the disk's removable flag (USB sticks, card
// readers, optical drives), any disk attached through USB (many USB enclosures report 0), and
// SD/MMC cards.
bool isRemovableDisk(const DeviceNumber& device, const std::string& sysRoot);

}  // namespace korvane
