// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "MountFixture.h"
#include "volumes/SystemWorkspace.h"
#include "volumes/VolumeListing.h"

namespace korvane {
namespace {

using test::kDesktopMountInfo;

// Every file system has blocks except the one at /mnt/empty; statvfs fails at /mnt/gone.
std::optional<std::uint64_t> fixtureBlocks(const std::string& mountPoint) {
    if (mountPoint == "/mnt/empty") return 0;
    if (mountPoint == "/mnt/gone") return std::nullopt;
    return 1000;
}

// Reduces a listing to its mount points so that whole lists, order included, can be compared.
std::vector<std::string> mountPoints(const std::vector<ListedVolume>& volumes) {
    std::vector<std::string> points;
    for (const auto& v : volumes) points.push_back(v.mount.mountPoint);
    return points;
}

TEST(VolumeListing, ListsWhatAUserCallsVolumesInTheTablesOrder) {
    // listVolumes takes the parsed table and a block-count function; the expected list keeps the
    // table's order and leaves out /mnt/empty and /mnt/gone among others.
    auto volumes = listVolumes(parseMountInfo(kDesktopMountInfo), fixtureBlocks);
    // Root is first here because it comes first in the table; the container case below keeps root
    // even when it does not.
    EXPECT_EQ(mountPoints(volumes), (std::vector<std::string>{
                                        "/",
                                        "/mnt/usb",
                                        "/run/media/alice/BACKUP",
                                        "/mnt/nas",
                                        "/media/cdrom",
                                        "/mnt/Tab\tNew\nBack\\",
                                        "/bootstrap",
                                        "/mnt/data",
                                        "/mnt/stack",
                                    }));
}

TEST(VolumeListing, MarksNetworkAndOpticalVolumes) {
    auto volumes = listVolumes(parseMountInfo(kDesktopMountInfo), fixtureBlocks);
    std::map<std::string, VolumeKind> kinds;
    for (const auto& v : volumes) kinds[v.mount.mountPoint] = v.kind;
    EXPECT_EQ(kinds["/"], VolumeKind::Local);
    EXPECT_EQ(kinds["/mnt/usb"], VolumeKind::Local);
    EXPECT_EQ(kinds["/mnt/nas"], VolumeKind::Network);
    EXPECT_EQ(kinds["/media/cdrom"], VolumeKind::Optical);
    EXPECT_EQ(kinds["/mnt/stack"], VolumeKind::Local);

    // For udf the kind is Optical from the file system type alone, with no source set.
    MountEntry udfOnDvd;
    udfOnDvd.fsType = "udf";
    EXPECT_EQ(volumeKindOf(udfOnDvd), VolumeKind::Optical);
    // For sr1 the source device name alone makes it Optical, although the type is ext2.
    MountEntry sr1;
    sr1.fsType = "ext2";
    sr1.source = "/dev/sr1";
    EXPECT_EQ(volumeKindOf(sr1), VolumeKind::Optical);
}

TEST(VolumeListing, RootIsListedWhateverItIs) {
    // A container's root: overlay, no blocks, and not the first line.
    auto volumes = listVolumes(parseMountInfo("21 20 0:5 / /proc rw - proc proc rw\n"
                                              "20 1 0:30 / / rw - overlay overlay rw,lowerdir=/l\n"),
                               [](const std::string&) -> std::optional<std::uint64_t> { return 0; });
    // Root survives although its type is overlay and the callback gives zero blocks for every
    // mount, while /proc is dropped.
    EXPECT_EQ(mountPoints(volumes), std::vector<std::string>{"/"});
}

TEST(VolumeListing, HiddenTreesAreMatchedByWholeComponents) {
    EXPECT_TRUE(isHiddenMountPoint("/boot"));
    EXPECT_TRUE(isHiddenMountPoint("/boot/efi"));
    // /bootstrap shares a prefix with /boot but is not under it, so it stays visible.
    EXPECT_FALSE(isHiddenMountPoint("/bootstrap"));
    EXPECT_TRUE(isHiddenMountPoint("/run/media"));
    // Mounts below /run/media stay visible even though /run/media itself is hidden.
    EXPECT_FALSE(isHiddenMountPoint("/run/media/alice/STICK"));
    // /run/mediax is hidden too; only paths below /run/media are let through.
    EXPECT_TRUE(isHiddenMountPoint("/run/mediax"));
    EXPECT_TRUE(isHiddenMountPoint("/var/lib/containers/storage/overlay/x"));
    // A name that merely begins like a hidden tree's component is not hidden.
    EXPECT_FALSE(isHiddenMountPoint("/var/lib/dockerfiles"));
    // Root itself is never hidden.
    EXPECT_FALSE(isHiddenMountPoint("/"));
}

// Runs on the real machine's tables, so it checks only what any host has: root is listed and has a
// name and a type.
TEST(VolumeListing, TheRealMachineListsRoot) {
    SystemWorkspace workspace;
    auto paths = workspace.mountedLocalVolumePaths();
    EXPECT_NE(std::find(paths.begin(), paths.end(), "/"), paths.end());
    EXPECT_FALSE(workspace.displayNameAtPath("/").empty());
    EXPECT_FALSE(workspace.fileSystemTypeAtPath("/").empty());
    // No listed volume other than root may carry a hidden file system type.
    for (const auto& v : workspace.mountedVolumes()) {
        EXPECT_FALSE(isHiddenFileSystemType(v.fileSystemType) && v.mountPoint != "/") << v.mountPoint;
    }
}

// What has no disk space to shred, whatever a user names: memory, and the kernel's own views.
TEST(VolumeListing, NoDiskSpaceIsToldByTypeAndByBlocks) {
    struct Case {
        const char* type;
        std::optional<std::uint64_t> blocks;
        NoDiskSpace expected;
    };
    // The type is weighed before the blocks: tmpfs with 4096 blocks is still InMemory, an unknown
    // somefs with zero blocks counts as a kernel view, and ext4 whose count failed is not taken as
    // having no disk space.
    const Case cases[] = {
        {"tmpfs", 4096, NoDiskSpace::InMemory},
        {"ramfs", 0, NoDiskSpace::InMemory},
        {"proc", 0, NoDiskSpace::KernelView},
        {"cgroup2", 0, NoDiskSpace::KernelView},
        {"sysfs", std::nullopt, NoDiskSpace::KernelView},
        {"fuse.lxcfs", 0, NoDiskSpace::KernelView},
        {"somefs", 0, NoDiskSpace::KernelView},
        {"ext4", 262144, NoDiskSpace::None},
        {"overlay", 1000, NoDiskSpace::None},
        {"ext4", std::nullopt, NoDiskSpace::None},
    };
    // The type is printed on failure so the failing row can be told apart from the rest.
    for (const Case& c : cases) EXPECT_EQ(noDiskSpaceOf(c.type, c.blocks), c.expected) << c.type;
}

}  // namespace
}  // namespace korvane
