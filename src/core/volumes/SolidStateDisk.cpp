// SPDX-License-Identifier: GPL-3.0-or-later
#include "volumes/SolidStateDisk.h"

#include <filesystem>
#include <fstream>

#include "volumes/MountId.h"
#include "volumes/MountTable.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

Media mediaOfDeviceDirectory(const fs::path& deviceDirectory, int depth) {
    // depth counts the steps down through slaves; at kMaxStackedDevices the walk stops with
    // Unknown.
    if (depth >= kMaxStackedDevices) return Media::Unknown;
    std::error_code ec;
    fs::path disk(diskDirectoryOf(deviceDirectory.string()));

    fs::path slaves = disk / "slaves";
    if (fs::is_directory(slaves, ec) && !fs::is_empty(slaves, ec)) {
        bool anyRotational = false;
        bool anyUnknown = false;
        // Each slaves entry is a link that is resolved and asked one level deeper. Parts answering
        // SolidState and Rotational give Rotational, SolidState and Unknown give Unknown, and only
        // parts that are all SolidState give SolidState.
        for (auto it = fs::directory_iterator(slaves, ec); !ec && it != fs::directory_iterator();
             it.increment(ec)) {
            std::error_code slaveEc;
            fs::path part = fs::canonical(it->path(), slaveEc);
            Media m = slaveEc ? Media::Unknown : mediaOfDeviceDirectory(part, depth + 1);
            anyRotational |= m == Media::Rotational;
            anyUnknown |= m == Media::Unknown;
        }
        // An error partway through the listing discards what the loop learned.
        if (ec) return Media::Unknown;
        // One spinning part makes the whole device as slow as a disk.
        if (anyRotational) return Media::Rotational;
        return anyUnknown ? Media::Unknown : Media::SolidState;
    }

    std::ifstream flag(disk / "queue/rotational");
    int rotational = -1;
    // A missing or non-numeric flag gives Unknown, and any number other than 0 counts as
    // rotational.
    if (!(flag >> rotational)) return Media::Unknown;
    return rotational == 0 ? Media::SolidState : Media::Rotational;
}

}  // namespace

Media mediaOfBlockDevice(const DeviceNumber& device, const std::string& sysRoot) {
    std::string dir = blockDeviceDirectory(device, sysRoot);
    if (dir.empty()) return Media::Unknown;
    return mediaOfDeviceDirectory(dir, 0);
}

bool pathIsOnSolidStateDisk(const char* path, const SystemRoots& roots, const ConsoleSink& console) {
    std::optional<DeviceNumber> device;
    if (path) {
        Result<std::uint64_t> mountId = mountIdOfPath(path);
        Result<std::vector<MountEntry>> table = readMountTable(roots.mountInfo);
        if (mountId && table) {
            if (const MountEntry* mount = findMountById(table.value(), mountId.value())) {
                device = deviceOfMount(*mount, roots.dev);
            }
        }
    }
    // Every failure ends here with the console line: a null path, a failed statx or table read, a
    // mount id not in the table, a mount with no device, or a device with no sysfs directory.
    if (!device || blockDeviceDirectory(*device, roots.sys).empty()) {
        console("Could not find io classes of disk");
        return false;
    }
    return mediaOfBlockDevice(*device, roots.sys) == Media::SolidState;
}

}  // namespace korvane
