// SPDX-License-Identifier: GPL-3.0-or-later
#include "volumes/SystemWorkspace.h"

#include <algorithm>
#include <filesystem>

#include "volumes/BlockDevice.h"
#include "volumes/MountId.h"
#include "volumes/VolumeName.h"
#include "volumes/VolumeUuid.h"

namespace korvane {
namespace {

// Trailing slashes are dropped but a lone "/" is kept: "/mnt/usb//" gives "/mnt/usb" and "///"
// gives "/".
std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

SystemWorkspace::SystemWorkspace(SystemRoots roots, BlockCountLookup blockCount)
    : roots_(std::move(roots)), blockCount_(std::move(blockCount)) {}

std::vector<MountEntry> SystemWorkspace::readTable() const {
    Result<std::vector<MountEntry>> table = readMountTable(roots_.mountInfo);
    // A table that cannot be read is treated as empty. mountedVolumes turns that into the "/"
    // fallback, and the path lookups into their defaults.
    return table ? std::move(table).value() : std::vector<MountEntry>{};
}

VolumeInfo SystemWorkspace::describe(const ListedVolume& volume) const {
    VolumeInfo info;
    info.mountPoint = volume.mount.mountPoint;
    info.displayName = volumeDisplayName(volume.mount, roots_);
    info.fileSystemType = volume.mount.fsType;
    info.kind = volume.kind;
    // Optical media count as removable without a sysfs lookup. For other kinds, a mount with no
    // block device stays not removable and has no UUID, and only Local volumes get a UUID looked
    // up.
    if (volume.kind == VolumeKind::Optical) {
        info.removable = true;
    } else if (auto device = deviceOfMount(volume.mount, roots_.dev)) {
        info.removable = isRemovableDisk(*device, roots_.sys);
        if (volume.kind == VolumeKind::Local) info.uuid = volumeUuid(volume.mount, roots_).value_or("");
    }
    return info;
}

std::vector<VolumeInfo> SystemWorkspace::mountedVolumes() const {
    std::vector<MountEntry> table = readTable();
    std::vector<VolumeInfo> volumes;
    for (const ListedVolume& volume : listVolumes(table, blockCount_)) volumes.push_back(describe(volume));
    if (volumes.empty()) {
        VolumeInfo root;
        root.mountPoint = "/";
        root.displayName = std::string(kRootVolumeName);
        // The fallback entry has only a mount point and a name. Its other fields keep their
        // defaults: Local, not removable, no UUID.
        volumes.push_back(root);
    }
    return volumes;
}

std::vector<std::string> SystemWorkspace::mountedLocalVolumePaths() {
    std::vector<std::string> paths;
    // Network and optical volumes are included too, since there is no kind test. Each call reads
    // the table and describes every volume anew.
    for (const VolumeInfo& v : mountedVolumes()) paths.push_back(v.mountPoint);
    return paths;
}

std::vector<std::string> SystemWorkspace::mountedRemovableMedia() {
    std::vector<std::string> paths;
    for (const VolumeInfo& v : mountedVolumes()) {
        if (v.removable) paths.push_back(v.mountPoint);
    }
    return paths;
}

std::string SystemWorkspace::displayNameAtPath(const std::string& path) const {
    // The match below is exact on the decoded mount point, so a path inside a mount does not find
    // that mount.
    std::string wanted = withoutTrailingSlashes(path);
    std::vector<MountEntry> table = readTable();
    // The last mount on a mount point is the one on top, the one a path there reaches.
    auto it = std::find_if(table.rbegin(), table.rend(),
                           [&](const MountEntry& m) { return m.mountPoint == wanted; });
    if (it != table.rend()) return volumeDisplayName(*it, roots_);
    if (wanted == "/") return std::string(kRootVolumeName);
    // For a path that is not a mount point, "/mnt/data/" gives "data".
    return std::filesystem::path(wanted).filename().string();
}

std::string SystemWorkspace::fileSystemTypeAtPath(const std::string& path) const {
    Result<std::uint64_t> id = mountIdOfPath(path);
    // A failed statx, for example on a path that does not exist, gives "", as does a mount id
    // missing from the table.
    if (!id) return {};
    std::vector<MountEntry> table = readTable();
    const MountEntry* mount = findMountById(table, id.value());
    return mount ? mount->fsType : std::string{};
}

}  // namespace korvane
