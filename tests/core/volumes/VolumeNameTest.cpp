// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "FakeSystemTree.h"
#include "support/ScopedTmpfs.h"
#include "support/TempDir.h"
#include "support/TestVolume.h"
#include "volumes/UdevDisk.h"
#include "volumes/VolumeName.h"
#include "volumes/VolumeUuid.h"

namespace korvane {
namespace {

using test::relativeSymlink;
using test::TempDir;
using test::writeFile;

// One row of the parameterised naming test: its gtest name, the mount entry's fields and the
// display name expected.
struct NameCase {
    const char* name;
    const char* mountPoint;
    const char* source;
    unsigned major;
    unsigned minor;
    const char* expected;
};

// udev's links and database for a few devices.
class VolumeNameTree : public ::testing::Test {
protected:
    // SetUp builds a fake dev tree with by-label links and a udev database whose records are named
    // "b<major>:<minor>".
    void SetUp() override {
        roots.dev = dir / "dev";
        roots.udevData = dir / "udev";
        std::filesystem::create_directories(roots.dev + "/mapper");
        std::filesystem::create_directories(roots.dev + "/disk/by-label");
        std::filesystem::create_directories(roots.udevData);
        // The nodes are empty regular files; only the links pointing at them matter here.
        for (const char* node : {"sdb1", "sdc1", "dm-3"}) writeFile(roots.dev + "/" + node, "");
        // vg-home is a second name for dm-3, so the HOME label is reached from
        // "/dev/mapper/vg-home" only by following the link to the node.
        relativeSymlink(roots.dev + "/dm-3", roots.dev + "/mapper/vg-home");
        relativeSymlink(roots.dev + "/sdb1", roots.dev + "/disk/by-label/My\\x20Stick");
        relativeSymlink(roots.dev + "/dm-3", roots.dev + "/disk/by-label/HOME\\x2fDATA");
        // DANGLING points at a node that does not exist; the naming rows still expect their
        // labels.
        relativeSymlink(roots.dev + "/gone", roots.dev + "/disk/by-label/DANGLING");
        // b8:49 holds both a plain and an encoded label; the expected "Photos 2024" shows that the
        // encoded one is used and decoded.
        writeFile(roots.udevData + "/b8:49",
                  "E:ID_FS_TYPE=ext4\nE:ID_FS_LABEL=Photos_2024\n"
                  "E:ID_FS_LABEL_ENC=Photos\\x202024\n");
        // b8:65 has only the plain label, which is used as it stands.
        writeFile(roots.udevData + "/b8:65", "E:ID_FS_LABEL=OLD_DISK\n");
        // An empty label counts as none, so the mount point's last component, "blank", is used.
        writeFile(roots.udevData + "/b8:81", "E:ID_FS_LABEL=\n");
        // b8:2 matches sda2 in the RootWithLabel row: a root that has a label shows the label, not
        // "Root".
        writeFile(roots.udevData + "/b8:2", "E:ID_FS_LABEL_ENC=debian\n");
    }

    TempDir dir;
    SystemRoots roots;
};

// Each parameter row runs on a fresh copy of the fixture's folders.
class VolumeNameTest : public VolumeNameTree, public ::testing::WithParamInterface<NameCase> {};

TEST_P(VolumeNameTest, TakesTheLabelElseTheMountPointsName) {
    const NameCase& c = GetParam();
    MountEntry mount;
    mount.mountPoint = c.mountPoint;
    mount.source = c.source;
    mount.major = c.major;
    mount.minor = c.minor;
    // The rows show the order: a label from a link or the database, else "Root" for /, else the
    // mount point's last component.
    EXPECT_EQ(volumeDisplayName(mount, roots), c.expected);
}

// Each row is named by its NameCase::name, so a failure names its case.
INSTANTIATE_TEST_SUITE_P(
    Sources, VolumeNameTest,
    ::testing::Values(NameCase{"ByLabelLink", "/media/u/x", "/dev/sdb1", 8, 17, "My Stick"},
                      NameCase{"ByLabelThroughAnotherName", "/home", "/dev/mapper/vg-home", 254, 3,
                               "HOME/DATA"},
                      NameCase{"NoLinkForThisDevice", "/media/u/stick2", "/dev/sdc1", 8, 33, "stick2"},
                      NameCase{"UdevKeepsTheSpaces", "/mnt/p", "/dev/sdd1", 8, 49, "Photos 2024"},
                      NameCase{"UdevPlainLabel", "/mnt/old", "/dev/sde1", 8, 65, "OLD_DISK"},
                      NameCase{"UdevEmptyLabel", "/mnt/blank", "/dev/sdf1", 8, 81, "blank"},
                      NameCase{"NetworkShare", "/mnt/share", "server:/export", 0, 50, "share"},
                      NameCase{"RootWithoutLabel", "/", "/dev/vda", 254, 0, "Root"},
                      NameCase{"RootWithLabel", "/", "/dev/sda2", 8, 2, "debian"}),
    [](const auto& row) { return std::string(row.param.name); });

// The device number 0:48 has no record; the label is found under 259:3, the numbers of the node
// the source names.
TEST_F(VolumeNameTree, AnonymousDeviceNumbersAreResolvedThroughTheSourceNode) {
    // Making a block device node with mknod needs privileges, hence the root requirement.
    KORVANE_REQUIRE_ROOT();
    // btrfs: mountinfo shows 0:N; the label belongs to the device node the source names.
    ASSERT_EQ(::mknod((roots.dev + "/nvme0n1p3").c_str(), S_IFBLK | 0600, ::makedev(259, 3)), 0);
    writeFile(roots.udevData + "/b259:3", "E:ID_FS_LABEL_ENC=Fast\\x20Pool\n");
    MountEntry mount;
    mount.mountPoint = "/pool";
    mount.source = "/dev/nvme0n1p3";
    mount.major = 0;
    mount.minor = 48;
    EXPECT_EQ(volumeDisplayName(mount, roots), "Fast Pool");
}

TEST(VolumeName, DecodesUdevEscapes) {
    EXPECT_EQ(decodeUdevEscapes("My\\x20Disk\\x2F\\x2f"), "My Disk//");
    // Malformed escapes, with bad hex digits or only one digit, stay as written.
    EXPECT_EQ(decodeUdevEscapes("\\xZZ\\x4"), "\\xZZ\\x4");
    // A backslash not followed by x passes through, and the backslash after it still starts a
    // decoded escape.
    EXPECT_EQ(decodeUdevEscapes("\\\\x41"), "\\A");
    EXPECT_EQ(decodeUdevEscapes(""), "");
}

// The UUID comes from where the label comes from, udev's links and database, and where udev
// says nothing (no udev, a loop device set up a moment ago), from the disk itself.
TEST_F(VolumeNameTree, TheUuidFromUdevLinksOrDatabase) {
    // sdb1 gets a UUID through a by-uuid link, sdc1 through ID_FS_UUID in its b8:33 record.
    std::filesystem::create_directories(roots.dev + "/disk/by-uuid");
    relativeSymlink(roots.dev + "/sdb1", roots.dev + "/disk/by-uuid/2c1e-77aa");
    writeFile(roots.udevData + "/b8:33", "E:ID_FS_UUID=8f0d7c1a-33e2-4d43-a7a2-5b0e2c9d1f60\n");
    struct Row {
        const char* source;
        unsigned major, minor;
        std::optional<std::string> uuid;
    };
    for (const Row& row :
         {Row{"/dev/sdb1", 8, 17, "2c1e-77aa"},
          Row{"/dev/sdc1", 8, 33, "8f0d7c1a-33e2-4d43-a7a2-5b0e2c9d1f60"},
          Row{"/dev/sdd1", 8, 49, std::nullopt}, Row{"server:/export", 0, 50, std::nullopt}}) {
        MountEntry mount;
        mount.mountPoint = "/mnt/x";
        mount.source = row.source;
        mount.major = row.major;
        mount.minor = row.minor;
        EXPECT_EQ(volumeUuid(mount, roots), row.uuid) << row.source;
    }
}

// TestVolume makes a real file system with a chosen UUID; udevData names a folder never created,
// so the UUID can only come from the device itself.
TEST(VolumeUuid, ReadFromTheDiskWhereUdevIsSilent) {
    test::TempDir dir;
    const std::string uuid = "3d1f0a52-9b7e-4c61-8e2f-0d5a6c7b8e91";
    test::TestVolume volume(dir.path(), {.bytes = 16 << 20, .mkfsOptions = {"-U", uuid}, .name = "Stick"});
    KORVANE_REQUIRE_VOLUME(volume);
    SystemRoots roots;
    roots.udevData = dir / "no-udev";
    roots.dev = "/dev";
    MountEntry mount;
    mount.mountPoint = volume.path();
    mount.source = volume.device();
    struct stat st {};
    ASSERT_EQ(::stat(volume.device().c_str(), &st), 0);
    // The entry takes its numbers from the device node, where mountinfo would supply them.
    mount.major = major(st.st_rdev);
    mount.minor = minor(st.st_rdev);
    EXPECT_EQ(volumeUuid(mount, roots), uuid);
}

}  // namespace
}  // namespace korvane
