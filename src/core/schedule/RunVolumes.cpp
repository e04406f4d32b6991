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

// The root mount point is taken only by the startup, local and all-disk modes. Any other volume is
// taken by the all-disk mode, or by the two local modes when it is neither network nor optical, so
// the other-local mode never takes root.
bool takenByMode(std::int64_t disk, const VolumeInfo& volume) {
    if (volume.mountPoint == "/") return disk == kStartupDisk || disk == kLocalDisks || disk == kAllDisks;
    if (disk == kAllDisks) return true;
    return (disk == kOtherLocalDisks || disk == kLocalDisks) && !isNetworkOrOpticalFileSystem(volume);
}

// A linear scan on free-space path; planRun uses it to keep each path in the plan once.
bool listed(const std::vector<PlannedVolume>& volumes, const std::string& path) {
    return std::any_of(volumes.begin(), volumes.end(),
                       [&](const PlannedVolume& v) { return v.freespacePath == path; });
}

}  // namespace

// With a UUID, only the UUID decides and the current title is ignored. Without one, the offered
// title must match the stored name exactly.
ChosenVolumeFound findChosenVolume(const ChosenVolume& chosen, const std::vector<OfferedVolume>& offered) {
    std::vector<const OfferedVolume*> candidates;
    for (const OfferedVolume& v : offered) {
        if (chosen.uuid.empty() ? v.title == chosen.name : v.volume.uuid == chosen.uuid)
            candidates.push_back(&v);
    }
    ChosenVolumeFound found;
    // No candidate leaves the defaults: NotMounted with a null volume.
    if (candidates.empty()) return found;
    // Every UUID candidate is the same file system, so a UUID match is never Ambiguous.
    if (!chosen.uuid.empty()) {
        // The same file system mounted twice (two subvolumes, a second mount): the one it was
        // chosen at, else the first.
        const auto at = std::find_if(candidates.begin(), candidates.end(), [&](const OfferedVolume* v) {
            return v->volume.mountPoint == chosen.mountPoint;
        });
        found.place = ChosenPlace::Mounted;
        // If no candidate sits at the stored mount point, the first in the offered order wins.
        found.volume = at != candidates.end() ? *at : candidates.front();
        return found;
    }
    // A name that fits exactly one offered volume is taken as that volume.
    if (candidates.size() == 1) {
        found.place = ChosenPlace::Mounted;
        found.volume = candidates.front();
        return found;
    }
    // Only the name was kept, and it fits several: treating one of them could be the wrong one.
    found.place = ChosenPlace::Ambiguous;
    // The mount points keep the offered order so the user can tell the same-named volumes apart.
    for (const OfferedVolume* v : candidates) found.sameNamed.push_back(v->volume.mountPoint);
    return found;
}

ChosenVolume chosenVolumeOf(const OfferedVolume& volume) {
    return ChosenVolume{volume.title, volume.volume.uuid, volume.volume.mountPoint};
}

// The first offered.size() items mirror offered one to one. Chosen entries that match then mark
// their item, and the rest are appended after them.
std::vector<SpecificDisk> specificDisks(const ScheduleRecord& record,
                                        const std::vector<OfferedVolume>& offered) {
    std::vector<SpecificDisk> disks;
    disks.reserve(offered.size() + record.specificDisks.size());
    for (const OfferedVolume& v : offered)
        disks.push_back({v.title,
                         v.freespacePath,
                         v.volume.mountPoint,
                         false,
                         ChosenPlace::Mounted,
                         {},
                         chosenVolumeOf(v)});
    for (const ChosenVolume& chosen : record.specificDisks) {
        const ChosenVolumeFound found = findChosenVolume(chosen, offered);
        if (found.place == ChosenPlace::Mounted) {
            // found.volume points into offered, so the pointer difference is the item's index: the
            // third offered volume gives 2, which is disks[2].
            SpecificDisk& disk = disks[static_cast<std::size_t>(found.volume - offered.data())];
            // The first entry that is this volume is the one its item drops.
            if (!disk.chosen) disk.entry = chosen;
            disk.chosen = true;
            continue;
        }
        // An empty freespacePath marks an appended item, not an offered one, so a repeated
        // unmatched entry equal to an earlier one is listed once.
        const bool repeated = std::any_of(disks.begin(), disks.end(), [&](const SpecificDisk& d) {
            return d.chosen && d.freespacePath.empty() && d.entry == chosen;
        });
        if (!repeated)
            disks.push_back({chosen.name, "", chosen.mountPoint, true, found.place, found.sameNamed, chosen});
    }
    return disks;
}

bool isNetworkOrOpticalFileSystem(const VolumeInfo& volume) {
    // Any kind other than Local counts as left out, whatever its type. Local types are compared
    // exactly against the list.
    if (volume.kind != VolumeKind::Local) return true;
    return std::find(kLeftOutTypes.begin(), kLeftOutTypes.end(), volume.fileSystemType) !=
           kLeftOutTypes.end();
}

std::vector<std::string> RunPlan::freespacePaths() const {
    std::vector<std::string> paths;
    // The paths keep the plan's order, which is the order the run treats the volumes in.
    for (const PlannedVolume& v : volumes) paths.push_back(v.freespacePath);
    return paths;
}

RunPlan planRun(const ScheduleRecord& record, const std::vector<OfferedVolume>& offered,
                const FreespacePathLookup& freespacePathFor) {
    RunPlan plan;
    // Backup exclusion of the fill folder would be asked here; Linux has no backup service.
    for (const OfferedVolume& v : offered) {
        if (takenByMode(record.disk, v.volume))
            plan.volumes.push_back({v.title, v.volume.mountPoint, v.freespacePath});
    }

    for (const ChosenVolume& chosen : record.specificDisks) {
        const ChosenVolumeFound found = findChosenVolume(chosen, offered);
        if (found.place != ChosenPlace::Mounted) {
            // A chosen entry equal to one already skipped is reported once.
            const bool said = std::any_of(plan.skipped.begin(), plan.skipped.end(),
                                          [&](const SkippedVolume& s) { return s.chosen == chosen; });
            if (!said) plan.skipped.push_back({chosen, found.place, found.sameNamed});
            continue;
        }
        const OfferedVolume& v = *found.volume;
        // A volume the mode already took is neither looked up again nor listed twice.
        if (listed(plan.volumes, v.freespacePath)) continue;
        // The volume may have gone or turned read-only since the list was made.
        const auto path = freespacePathFor(v.freespacePath);
        if (!path) {
            plan.skipped.push_back({chosen, ChosenPlace::NotMounted, {}});
        } else if (!listed(plan.volumes, *path)) {
            plan.volumes.push_back({v.title, v.volume.mountPoint, *path});
        }
    }
    return plan;
}

}  // namespace korvane
