// SPDX-License-Identifier: GPL-3.0-or-later
#include "volumes/VolumeName.h"

#include <filesystem>

#include "volumes/BlockDevice.h"
#include "volumes/UdevDisk.h"

namespace korvane {

namespace fs = std::filesystem;

// Gives the name a volume is shown under: the file-system label, from udev's by-label link or
// udev's database entry for the mount's device, else the mount point's last component, else the
// fixed root name, since "/" has an empty filename.
std::optional<std::string> volumeLabel(const MountEntry& mount, const SystemRoots& roots) {
    std::optional<DeviceNumber> device = deviceOfMount(mount, roots.dev);
    if (auto label = udevLinkName(mount, roots, device, "by-label")) return label;
    if (device) return udevProperty(roots, *device, "ID_FS_LABEL");
    return std::nullopt;
}

std::string volumeDisplayName(const MountEntry& mount, const SystemRoots& roots) {
    if (auto label = volumeLabel(mount, roots)) return *label;
    std::string name = fs::path(mount.mountPoint).filename().string();
    if (!name.empty()) return name;
    return std::string(kRootVolumeName);
}

}  // namespace korvane
