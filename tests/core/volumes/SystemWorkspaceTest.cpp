// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "FakeSystemTree.h"
#include "MountFixture.h"
#include "volumes/SystemWorkspace.h"

namespace korvane {
namespace {

using test::FakeSysfs;
using test::TempDir;

// The desktop table over a small machine: a SATA disk, a USB stick that says it is fixed, a
// SATA disk that says it is removable, an SD card, an optical drive.
class SystemWorkspaceTest : public ::testing::Test {
protected:
    // SetUp points every root the workspace reads (the mount table, sysfs, dev and the udev
    // database) into the test's temporary folder, so nothing on the real machine is consulted.
    void SetUp() override {
        roots.mountInfo = dir / "mountinfo";
        roots.sys = dir / "sys";
        roots.dev = dir / "dev";
        roots.udevData = dir / "udev";
        // The mount table is kDesktopMountInfo, the same text the listing test parses, so the
        // mount points expected here match that test's list.
        test::writeFile(roots.mountInfo, std::string(test::kDesktopMountInfo));

        FakeSysfs sys(roots.sys);
        // Each partition is added under the sysfs path that addDevice returned for its disk, so it
        // sits beneath that disk in the fake device tree.
        std::string sda = sys.addDevice("pci0000:00/ata1/host0/block", "sda", {8, 0}, 1, 0);
        sys.addPartition(sda, "sda2", {8, 2});
        // sdb's path runs through a usb controller, unlike the ata paths of the other disks.
        std::string sdb =
            sys.addDevice("pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/block", "sdb", {8, 16}, 1, 0);
        sys.addPartition(sdb, "sdb1", {8, 17});
        std::string sdc = sys.addDevice("pci0000:00/ata2/host1/block", "sdc", {8, 32}, 1, 1);
        sys.addPartition(sdc, "sdc1", {8, 33});
        std::string mmc = sys.addDevice("platform/mmc0/block", "mmcblk0", {179, 0}, 0, 0);
        sys.addPartition(mmc, "mmcblk0p1", {179, 1});
        // sr0 gets no partition: the disc is a whole device with nothing beneath it.
        sys.addDevice("pci0000:00/ata3/host2/block", "sr0", {11, 0}, 1, 1);
        std::string sdj = sys.addDevice("pci0000:00/ata4/host3/block", "sdj", {8, 112}, 0, 0);
        sys.addPartition(sdj, "sdj1", {8, 113});

        std::filesystem::create_directories(roots.dev + "/disk/by-label");
        test::writeFile(roots.dev + "/sdb1", "");
        // The by-label link keeps udev's escaped name; the description test expects /mnt/usb to
        // show it decoded, as "My Stick".
        test::relativeSymlink(roots.dev + "/sdb1", roots.dev + "/disk/by-label/My\\x20Stick");
        std::filesystem::create_directories(roots.udevData);
        // The record is named b8:33 to match sdc1's numbers {8, 33}; the description test expects
        // the encoded label decoded with its space, "MY BACKUP", rather than the underscored
        // ID_FS_LABEL.
        test::writeFile(
            roots.udevData + "/b8:33",
            "S:disk/by-label/MY\\x20BACKUP\nE:ID_FS_LABEL=MY_BACKUP\nE:ID_FS_LABEL_ENC=MY\\x20BACKUP\n");
    }

    SystemWorkspace workspace() const {
        // The block-count callback takes the place of statvfs: zero blocks at /mnt/empty, a
        // failure at /mnt/gone and 1000 everywhere else, the same as fixtureBlocks in the listing
        // test.
        return SystemWorkspace(roots, [](const std::string& mountPoint) -> std::optional<std::uint64_t> {
            if (mountPoint == "/mnt/empty") return 0;
            if (mountPoint == "/mnt/gone") return std::nullopt;
            return 1000;
        });
    }

    TempDir dir;
    SystemRoots roots;
};

// Four of the nine listed volumes count as removable, in table order; root, the network share and
// /mnt/stack are among those left out.
TEST_F(SystemWorkspaceTest, RemovableMediaAreTheUsbDiskTheFlaggedDiskTheCardAndTheDisc) {
    auto ws = workspace();
    EXPECT_EQ(ws.mountedRemovableMedia(), (std::vector<std::string>{"/mnt/usb", "/run/media/alice/BACKUP",
                                                                    "/media/cdrom", "/bootstrap"}));
}

TEST_F(SystemWorkspaceTest, DescribesEachVolumeForTheMenus) {
    auto volumes = workspace().mountedVolumes();
    std::map<std::string, VolumeInfo> byPath;
    for (const auto& v : volumes) byPath[v.mountPoint] = v;
    // Nine is the whole list the listing test expects; /mnt/empty and /mnt/gone are not in it.
    ASSERT_EQ(volumes.size(), 9u);
    EXPECT_EQ(volumes.front().mountPoint, "/");

    EXPECT_EQ(byPath["/"].displayName, "Root");
    EXPECT_EQ(byPath["/"].fileSystemType, "ext4");
    EXPECT_FALSE(byPath["/"].removable);
    EXPECT_EQ(byPath["/mnt/usb"].displayName, "My Stick");
    EXPECT_EQ(byPath["/mnt/usb"].fileSystemType, "vfat");
    EXPECT_EQ(byPath["/run/media/alice/BACKUP"].displayName, "MY BACKUP");
    EXPECT_EQ(byPath["/mnt/nas"].displayName, "nas");
    EXPECT_EQ(byPath["/mnt/nas"].kind, VolumeKind::Network);
    EXPECT_FALSE(byPath["/mnt/nas"].removable);
    // A mount point holding a tab, a newline and a backslash keeps all three in its display name.
    EXPECT_EQ(byPath["/mnt/Tab\tNew\nBack\\"].displayName, "Tab\tNew\nBack\\");
    EXPECT_EQ(byPath["/mnt/data"].fileSystemType, "btrfs");
    EXPECT_FALSE(byPath["/mnt/stack"].removable);
}

TEST_F(SystemWorkspaceTest, NamesAPathByItsVolumeOrItsLastComponent) {
    auto ws = workspace();
    EXPECT_EQ(ws.displayNameAtPath("/mnt/usb"), "My Stick");
    // Trailing slashes are ignored when a path is matched to its volume.
    EXPECT_EQ(ws.displayNameAtPath("/mnt/usb//"), "My Stick");
    EXPECT_EQ(ws.displayNameAtPath("/"), "Root");
    // A path that is not a listed mount point is named by its last component.
    EXPECT_EQ(ws.displayNameAtPath("/home/alice/Documents"), "Documents");
}

TEST_F(SystemWorkspaceTest, WithoutATableRootIsStillAVolume) {
    // mountInfo names a file that is never created, so the table cannot be read.
    roots.mountInfo = dir / "missing";
    auto ws = workspace();
    // Even with no table, root is still the one local volume, and no removable media are reported.
    EXPECT_EQ(ws.mountedLocalVolumePaths(), std::vector<std::string>{"/"});
    EXPECT_TRUE(ws.mountedRemovableMedia().empty());
}

}  // namespace
}  // namespace korvane
