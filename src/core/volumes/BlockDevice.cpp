// SPDX-License-Identifier: GPL-3.0-or-later
#include "volumes/BlockDevice.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>

namespace korvane {

namespace fs = std::filesystem;

std::string deviceNodePath(const std::string& source, const std::string& devRoot) {
    static constexpr std::string_view kDev = "/dev/";
    // Only sources that begin with "/dev/" are mapped. Cutting at size() - 1 keeps the slash, so
    // "/dev/sda1" with devRoot "/dev" gives "/dev" + "/sda1".
    if (source.compare(0, kDev.size(), kDev) != 0) return {};
    return devRoot + source.substr(kDev.size() - 1);
}

std::optional<DeviceNumber> deviceOfMount(const MountEntry& mount, const std::string& devRoot) {
    // A nonzero major is a real block device, and it is used as it is. Major 0 is an anonymous
    // number, so the source node is asked instead.
    if (mount.major != 0) return DeviceNumber{mount.major, mount.minor};
    std::string node = deviceNodePath(mount.source, devRoot);
    if (node.empty()) return std::nullopt;
    struct stat st {};
    // stat follows links such as /dev/mapper entries. Only a block device counts, and its own
    // number is in st_rdev, not st_dev.
    if (::stat(node.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) return std::nullopt;
    return DeviceNumber{::major(st.st_rdev), ::minor(st.st_rdev)};
}

std::string blockDeviceDirectory(const DeviceNumber& device, const std::string& sysRoot) {
    std::error_code ec;
    fs::path link =
        fs::path(sysRoot) / "dev/block" / (std::to_string(device.major) + ":" + std::to_string(device.minor));
    // dev/block/MAJ:MIN is a link into the devices tree. canonical resolves it, and it fails with
    // ec set when sysfs has no such entry.
    fs::path dir = fs::canonical(link, ec);
    if (ec || !fs::is_directory(dir, ec)) return {};
    return dir.string();
}

std::string diskDirectoryOf(const std::string& deviceDirectory) {
    std::error_code ec;
    fs::path dir(deviceDirectory);
    // Only a partition's folder holds a "partition" file, so .../block/sda/sda1 gives
    // .../block/sda.
    if (fs::exists(dir / "partition", ec)) return dir.parent_path().string();
    return deviceDirectory;
}

bool isRemovableDisk(const DeviceNumber& device, const std::string& sysRoot) {
    std::string deviceDir = blockDeviceDirectory(device, sysRoot);
    if (deviceDir.empty()) return false;
    fs::path disk(diskDirectoryOf(deviceDir));
    std::ifstream flag(disk / "removable");
    int removable = 0;
    // An unreadable flag leaves removable at 0, and the bus and name checks still run.
    if (flag >> removable && removable == 1) return true;
    // The canonical path runs through the bus the disk hangs on; look only below sysRoot.
    std::error_code ec;
    // Taking the path relative to the resolved sysRoot keeps a "usb" in sysRoot itself from
    // matching. The leading "/" lets the first component match too, as in
    // "/devices/pci0000:00/.../usb2/2-1/...".
    std::string busPath = "/" + disk.lexically_relative(fs::canonical(sysRoot, ec)).string();
    if (busPath.find("/usb") != std::string::npos) return true;
    // rfind at position 0 is a prefix test on the disk's folder name, as in "mmcblk0".
    return disk.filename().string().rfind("mmcblk", 0) == 0;
}

}  // namespace korvane
