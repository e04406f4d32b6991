// SPDX-License-Identifier: GPL-3.0-or-later
#include "volumes/VolumeListing.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <iterator>

namespace korvane {
namespace {

// listVolumes skips mounts of these types unless they are mounted at "/". noDiskSpaceOf treats
// them as kernel views, except the memory and on-disk types it names.
constexpr std::string_view kHiddenTypes[] = {
    "proc",         "sysfs",    "devtmpfs",   "devpts",      "tmpfs",           "ramfs",
    "cgroup",       "cgroup2",  "securityfs", "debugfs",     "tracefs",         "pstore",
    "bpf",          "mqueue",   "hugetlbfs",  "configfs",    "fusectl",         "autofs",
    "binfmt_misc",  "efivarfs", "rpc_pipefs", "nsfs",        "selinuxfs",       "nfsd",
    "overlay",      "squashfs", "erofs",      "fuse.portal", "fuse.gvfsd-fuse", "fuse.lxcfs",
    "fuse.snapfuse"};

// volumeKindOf matches the mount's type exactly against these, and a match marks the volume
// Network.
constexpr std::string_view kNetworkTypes[] = {"nfs",
                                              "nfs4",
                                              "cifs",
                                              "smb3",
                                              "smbfs",
                                              "ncpfs",
                                              "afs",
                                              "9p",
                                              "ceph",
                                              "glusterfs",
                                              "lustre",
                                              "davfs",
                                              "virtiofs",
                                              "vboxsf",
                                              "fuse.sshfs",
                                              "fuse.rclone",
                                              "fuse.s3fs",
                                              "fuse.glusterfs",
                                              "fuse.curlftpfs",
                                              "fuse.vmhgfs-fuse",
                                              "fuse.gcsfuse"};

// Mount points at or below these trees are hidden, except points below /run/media.
constexpr std::string_view kHiddenTrees[] = {
    "/proc", "/sys", "/dev", "/run", "/snap", "/boot", "/efi", "/var/lib/docker", "/var/lib/containers"};

// An exact, case-sensitive match over the whole array, so "fuse.sshfs2" does not match
// "fuse.sshfs".
template <std::size_t N>
bool contains(const std::string_view (&list)[N], std::string_view value) {
    return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

// True when `path` is `tree` or lies below it (so "/bootstrap" is not under "/boot").
bool isAtOrBelow(std::string_view path, std::string_view tree) {
    if (path.substr(0, tree.size()) != tree) return false;
    return path.size() == tree.size() || path[tree.size()] == '/';
}

// Only the major and minor numbers from the mount table are compared.
bool sameDevice(const MountEntry& a, const MountEntry& b) { return a.major == b.major && a.minor == b.minor; }

// A later mount on the same mount point, stacked on this one, hides it.
bool isOvermounted(const MountEntry& mount, const std::vector<MountEntry>& table) {
    // The hiding mount is a child of this one, with parentId equal to its id, and has the same
    // mount point. The id check keeps an entry from hiding itself.
    return std::any_of(table.begin(), table.end(), [&](const MountEntry& other) {
        return other.parentId == mount.id && other.id != mount.id && other.mountPoint == mount.mountPoint;
    });
}

bool wholeFileSystemMounted(const MountEntry& mount, const std::vector<MountEntry>& table) {
    return std::any_of(table.begin(), table.end(), [&](const MountEntry& other) {
        // Any entry with root "/" on the same device counts. listVolumes asks this only for a
        // mount whose root is not "/", so the matching entry is never the mount itself.
        return other.root == "/" && sameDevice(other, mount);
    });
}

// Among mounts of one file system: "/" first, then the shorter mount point.
bool preferred(const MountEntry& a, const MountEntry& b) {
    bool aRoot = a.mountPoint == "/";
    bool bRoot = b.mountPoint == "/";
    if (aRoot != bRoot) return aRoot;
    // "/" beats "/home", and "/data" beats "/srv/data". Equal lengths prefer neither, and
    // listVolumes then settles the tie by table order.
    return a.mountPoint.size() < b.mountPoint.size();
}

}  // namespace

BlockCountLookup statvfsBlockCount() {
    return [](const std::string& mountPoint) -> std::optional<std::uint64_t> {
        struct statvfs s {};
        if (::statvfs(mountPoint.c_str(), &s) != 0) return std::nullopt;
        // f_blocks is the size in blocks. A failed statvfs gives nullopt, and listVolumes leaves
        // such a mount out.
        return std::uint64_t{s.f_blocks};
    };
}

bool isHiddenFileSystemType(std::string_view fsType) { return contains(kHiddenTypes, fsType); }

// "tmpfs" gives InMemory and "proc" gives KernelView. "squashfs" gives KernelView with 0 blocks
// and None with 5000. "ext4" with unknown blocks gives None, since only a known zero counts.
NoDiskSpace noDiskSpaceOf(std::string_view fsType, std::optional<std::uint64_t> blocks) {
    if (fsType == "tmpfs" || fsType == "ramfs") return NoDiskSpace::InMemory;
    // The hidden types that do lie on a disk or in an image: their free space is a disk's.
    static constexpr std::string_view kOnDisk[] = {"overlay", "squashfs", "erofs", "fuse.snapfuse"};
    if (contains(kHiddenTypes, fsType) && !contains(kOnDisk, fsType)) return NoDiskSpace::KernelView;
    if (blocks && *blocks == 0) return NoDiskSpace::KernelView;
    return NoDiskSpace::None;
}

bool isNetworkFileSystemType(std::string_view fsType) { return contains(kNetworkTypes, fsType); }

VolumeKind volumeKindOf(const MountEntry& mount) {
    // Network is tested first, so a network type wins over the optical tests. rfind(..., 0) == 0
    // is a prefix test on the source, which matches "/dev/sr0".
    if (isNetworkFileSystemType(mount.fsType)) return VolumeKind::Network;
    if (mount.fsType == "iso9660" || mount.fsType == "udf" || mount.source.rfind("/dev/sr", 0) == 0) {
        return VolumeKind::Optical;
    }
    return VolumeKind::Local;
}

bool isHiddenMountPoint(std::string_view mountPoint) {
    // "/run/media/user/USB" is shown even though /run is hidden, while "/run/media" itself and
    // "/run/user/1000" stay hidden. "/" lies under none of the trees.
    if (isAtOrBelow(mountPoint, "/run/media") && mountPoint != "/run/media") return false;
    return std::any_of(std::begin(kHiddenTrees), std::end(kHiddenTrees),
                       [&](std::string_view tree) { return isAtOrBelow(mountPoint, tree); });
}

std::vector<ListedVolume> listVolumes(const std::vector<MountEntry>& table,
                                      const BlockCountLookup& blockCount) {
    std::vector<const MountEntry*> candidates;
    for (const MountEntry& mount : table) {
        // The cheap tests first: a container host has thousands of mounts, nearly all hidden.
        bool isRoot = mount.mountPoint == "/";
        // The root mount skips the type, mount-point, bind and size tests, so "/" is listed even
        // as an overlay; it is still dropped when overmounted.
        if (!isRoot && (isHiddenFileSystemType(mount.fsType) || isHiddenMountPoint(mount.mountPoint)))
            continue;
        if (isOvermounted(mount, table)) continue;
        if (!isRoot) {
            if (mount.root != "/" && wholeFileSystemMounted(mount, table)) continue;
            // The block count, a statvfs call by default, is taken last. A count that is unknown
            // or zero drops the mount.
            auto blocks = blockCount(mount.mountPoint);
            if (!blocks || *blocks == 0) continue;
        }
        candidates.push_back(&mount);
    }

    std::vector<ListedVolume> volumes;
    for (const MountEntry* mount : candidates) {
        // Each candidate is compared with every other candidate on its device, so exactly one per
        // device survives: the preferred one, or the earliest on a tie. All pointers point into
        // `table`, so a lower address is an earlier entry, and "/mnt/a" is kept over "/mnt/b".
        bool beaten = std::any_of(candidates.begin(), candidates.end(), [&](const MountEntry* other) {
            if (other == mount || !sameDevice(*other, *mount)) return false;
            if (preferred(*other, *mount)) return true;
            // Equal claims: the earlier one stays.
            return !preferred(*mount, *other) && other < mount;
        });
        if (!beaten) volumes.push_back({*mount, volumeKindOf(*mount)});
    }
    return volumes;
}

}  // namespace korvane
