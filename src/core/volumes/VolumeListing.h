// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which mounts a user would call volumes: what the volume menu, the scheduler and the item
// driver's volume test see as the mounted local volumes.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "volumes/MountTable.h"

namespace korvane {

// Network and optical volumes are listed too, marked, so that the scheduler can leave them out
// by kind as it does by file-system type.
enum class VolumeKind { Local, Network, Optical };

struct ListedVolume {
    MountEntry mount;
    VolumeKind kind = VolumeKind::Local;
};

// f_blocks of the file system mounted at a path, nullopt when statvfs fails.
using BlockCountLookup = std::function<std::optional<std::uint64_t>(const std::string& mountPoint)>;
BlockCountLookup statvfsBlockCount();

// Pseudo and system file systems: nothing on a disk behind them, or a container's image.
bool isHiddenFileSystemType(std::string_view fsType);
bool isNetworkFileSystemType(std::string_view fsType);

// Why a mounted file system has no disk space whose free part could be shredded: it lives in
// memory (tmpfs, ramfs), or it is a view that the kernel makes (proc, sysfs, cgroup and the
// like, and any file system of no blocks at all). Such a file system is never filled: a fill
// of a cgroup or a tmpfs fills memory.
enum class NoDiskSpace { None, InMemory, KernelView };
NoDiskSpace noDiskSpaceOf(std::string_view fsType, std::optional<std::uint64_t> blocks);
VolumeKind volumeKindOf(const MountEntry& mount);
// Mount points under the system's own trees (/proc, /sys, /dev, /run but /run/media, /snap,
// /boot, /efi, the container stores), matched by whole path components.
bool isHiddenMountPoint(std::string_view mountPoint);

// The volumes of a mount table, in the table's order:
// - "/" always;
// - a mount hidden by a later mount on the same mount point is not seen;
// - hidden types and mount points are left out, and so is a file system of no blocks;
// - a bind of part of a file system is left out when the whole file system is mounted anywhere
//   (a btrfs volume mounted only by subvolume still shows);
// - a file system mounted more than once shows once, at its shortest mount point.
std::vector<ListedVolume> listVolumes(const std::vector<MountEntry>& table,
                                      const BlockCountLookup& blockCount);

}  // namespace korvane
