// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small stand-ins for sysfs and /dev, built in a test's folder: block devices with their
// dev/block/MAJ:MIN links, partitions, stacked devices, udev's by-label links.

#include <filesystem>
#include <optional>
#include <string>

#include "support/TempDir.h"
#include "volumes/BlockDevice.h"

namespace korvane::test {

// Links are made relative, as the kernel makes them, so that resolving them stays in the tree.
inline void relativeSymlink(const std::filesystem::path& target, const std::filesystem::path& link) {
    std::filesystem::create_directories(link.parent_path());
    std::filesystem::create_symlink(std::filesystem::relative(target, link.parent_path()), link);
}

class FakeSysfs {
public:
    explicit FakeSysfs(std::string root) : root_(std::move(root)) {
        std::filesystem::create_directories(root_ + "/dev/block");
    }

    const std::string& root() const { return root_; }

    // A device folder at devices/<parent>/<name>. Flags left out are not written.
    std::string addDevice(const std::string& parent, const std::string& name, DeviceNumber number,
                          std::optional<int> rotational, std::optional<int> removable = std::nullopt) {
        std::string dir = root_ + "/devices/" + parent + "/" + name;
        std::filesystem::create_directories(dir);
        writeFile(dir + "/dev", std::to_string(number.major) + ":" + std::to_string(number.minor) + "\n");
        if (rotational) {
            std::filesystem::create_directories(dir + "/queue");
            writeFile(dir + "/queue/rotational", std::to_string(*rotational) + "\n");
        }
        if (removable) writeFile(dir + "/removable", std::to_string(*removable) + "\n");
        relativeSymlink(
            dir, root_ + "/dev/block/" + std::to_string(number.major) + ":" + std::to_string(number.minor));
        return dir;
    }

    // A partition folder inside its disk's folder, as the kernel lays them out.
    std::string addPartition(const std::string& diskDir, const std::string& name, DeviceNumber number) {
        std::string parent = diskDir.substr(root_.size() + std::string("/devices/").size());
        std::string dir = addDevice(parent, name, number, std::nullopt);
        writeFile(dir + "/partition", "1\n");
        return dir;
    }

    // `holder` is built from `part` (device mapper, md).
    void addSlave(const std::string& holderDir, const std::string& partDir) {
        relativeSymlink(partDir, holderDir + "/slaves/" + std::filesystem::path(partDir).filename().string());
    }

private:
    std::string root_;
};

}  // namespace korvane::test
