// SPDX-License-Identifier: GPL-3.0-or-later
#include "schedule/RunVolumes.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace korvane {
namespace {

// As Linux names them, and as other systems report theirs (a file system mounted by a tool that
// keeps those names).
constexpr std::array<std::string_view, 25> kLeftOutTypes{
    "nfs",        "nfs4",       "cifs",           "smb3",           "smbfs",
    "ncpfs",      "9p",         "ceph",           "glusterfs",      "afs",
    "davfs",      "fuse.sshfs", "fuse.davfs2",    "fuse.curlftpfs", "fuse.gvfsd-fuse",
    "fuse.afpfs", "iso9660",    "afpfs",          "cd9660",         "cddafs",
    "ftp",        "webdav",     "fuse.glusterfs", "fuse.rclone",    "fuse.s3fs"};

bool contains(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

bool takenByMode(std::int64_t disk, const VolumeInfo& volume) {
    if (volume.mountPoint == "/") return disk == kStartupDisk || disk == kLocalDisks || disk == kAllDisks;
    if (disk == kAllDisks) return true;
    return (disk == kOtherLocalDisks || disk == kLocalDisks) && !isNetworkOrOpticalFileSystem(volume);
}

}  // namespace

std::vector<SpecificDisk> specificDisks(const ScheduleRecord& record,
                                        const std::vector<OfferedVolume>& offered) {
    std::vector<SpecificDisk> disks;
    disks.reserve(offered.size() + record.specificDisks.size());
    for (const OfferedVolume& v : offered)
        disks.push_back({v.title, v.freespacePath, contains(record.specificDisks, v.title)});
    for (const std::string& name : record.specificDisks) {
        const bool listed =
            std::any_of(disks.begin(), disks.end(), [&](const SpecificDisk& d) { return d.title == name; });
        if (!listed) disks.push_back({name, "", true});
    }
    return disks;
}

bool isNetworkOrOpticalFileSystem(const VolumeInfo& volume) {
    if (volume.kind != VolumeKind::Local) return true;
    return std::find(kLeftOutTypes.begin(), kLeftOutTypes.end(), volume.fileSystemType) !=
           kLeftOutTypes.end();
}

std::vector<std::string> volumesOfRun(const ScheduleRecord& record, const std::vector<OfferedVolume>& offered,
                                      const std::vector<SpecificDisk>& disks,
                                      const FreespacePathLookup& freespacePathFor) {
    std::vector<std::string> list;
    // Backup exclusion of the fill folder would be asked here; Linux has no backup service.
    for (const OfferedVolume& v : offered)
        if (takenByMode(record.disk, v.volume)) list.push_back(v.freespacePath);

    for (const std::string& name : record.specificDisks) {
        const auto disk =
            std::find_if(disks.begin(), disks.end(), [&](const SpecificDisk& d) { return d.title == name; });
        if (disk == disks.end() || disk->freespacePath.empty() || contains(list, disk->freespacePath))
            continue;
        // The volume may have gone or turned read-only since the list was made.
        if (auto path = freespacePathFor(disk->freespacePath); path && !contains(list, *path))
            list.push_back(*path);
    }
    return list;
}

}  // namespace korvane
