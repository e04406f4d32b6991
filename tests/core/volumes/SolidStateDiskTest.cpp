// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "FakeSystemTree.h"
#include "support/ScopedTmpfs.h"
#include "volumes/MountId.h"
#include "volumes/SolidStateDisk.h"

namespace korvane {
namespace {

using test::FakeSysfs;
using test::TempDir;

// sda (spinning) with sda1; nvme0n1 with p2; dm-0 over the NVMe partition; md0 over sda1 and
// the NVMe partition; dm-1 over md0; a loop device without a flag; dm-2 over the NVMe
// partition and a part that is gone; dm-20 and dm-21 built from each other; and chains of
// 8 and 9 device-mapper devices stacked over the NVMe partition.
class FakeDisks : public ::testing::Test {
protected:
    // The fake sysfs lives in the test's temporary folder. addDevice takes a place under devices,
    // a name, a major and minor number and a rotational flag. As the expected media below bear
    // out, 1 gives spinning, 0 gives solid state and nullopt gives no flag.
    void SetUp() override {
        FakeSysfs sys(dir / "sys");
        sysRoot = sys.root();
        std::string sda = sys.addDevice("pci0000:00/ata1/host0/block", "sda", {8, 0}, 1);
        std::string sda1 = sys.addPartition(sda, "sda1", {8, 1});
        std::string nvme = sys.addDevice("pci0000:00/nvme/nvme0", "nvme0n1", {259, 0}, 0);
        std::string p2 = sys.addPartition(nvme, "nvme0n1p2", {259, 2});
        // Device mapper and md report 0 of their own whatever lies below: the parts decide.
        std::string dm0 = sys.addDevice("virtual/block", "dm-0", {254, 0}, std::nullopt);
        // addSlave records the second device as a part of the first, the way sysfs lists slaves,
        // so the walk goes down from dm-0 to the NVMe partition.
        sys.addSlave(dm0, p2);
        std::string md0 = sys.addDevice("virtual/block", "md0", {9, 0}, 0);
        sys.addSlave(md0, sda1);
        // md0 lies over one spinning and one solid-state part and is expected to be Rotational, so
        // a single spinning part decides.
        sys.addSlave(md0, p2);
        std::string dm1 = sys.addDevice("virtual/block", "dm-1", {254, 1}, 0);
        sys.addSlave(dm1, md0);
        sys.addDevice("virtual/block", "loop0", {7, 0}, std::nullopt);
        std::string dm2 = sys.addDevice("virtual/block", "dm-2", {254, 2}, 0);
        sys.addSlave(dm2, p2);
        // This slave link points at a device folder that does not exist, so dm-2's media cannot be
        // known even though its other part is solid state.
        test::relativeSymlink(sysRoot + "/devices/virtual/block/vanished", dm2 + "/slaves/vanished");
        std::string dm20 = sys.addDevice("virtual/block", "dm-20", {254, 20}, 0);
        std::string dm21 = sys.addDevice("virtual/block", "dm-21", {254, 21}, 0);
        // Each device is listed as a part of the other, a loop the walk must stop on, and the
        // expected answer is Unknown.
        sys.addSlave(dm20, dm21);
        sys.addSlave(dm21, dm20);

        // Builds length device-mapper devices with minors counting up from firstMinor, each over
        // the one before, with the lowest over the NVMe partition.
        auto chain = [&](unsigned firstMinor, int length) {
            std::string below = p2;
            for (int i = 0; i < length; ++i) {
                unsigned minor = firstMinor + static_cast<unsigned>(i);
                std::string dm =
                    sys.addDevice("virtual/block", "dm-" + std::to_string(minor), {254, minor}, 0);
                sys.addSlave(dm, below);
                below = dm;
            }
        };
        // With kMaxStackedDevices at 9, for example, chain(100, 8) makes dm-100 to dm-107, and its
        // top, 100 + 9 − 2, is expected SolidState. chain(200, 9) ends at dm-208, 200 + 9 − 1, one
        // level deeper, and is expected Unknown.
        chain(100, kMaxStackedDevices - 1);  // with the disk: the deepest stack that is followed
        chain(200, kMaxStackedDevices);
    }

    TempDir dir;
    std::string sysRoot;
};

struct MediaCase {
    const char* name;
    DeviceNumber device;
    Media expected;
};

class MediaOfDevice : public FakeDisks, public ::testing::WithParamInterface<MediaCase> {};

TEST_P(MediaOfDevice, FollowsPartitionsAndStackedDevicesToTheDisks) {
    // Passing sysRoot makes the lookup read the fake tree instead of the machine's sysfs.
    EXPECT_EQ(mediaOfBlockDevice(GetParam().device, sysRoot), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, MediaOfDevice,
    ::testing::Values(MediaCase{"SpinningDisk", {8, 0}, Media::Rotational},
                      MediaCase{"PartitionOfSpinningDisk", {8, 1}, Media::Rotational},
                      MediaCase{"NvmeDisk", {259, 0}, Media::SolidState},
                      MediaCase{"NvmePartition", {259, 2}, Media::SolidState},
                      MediaCase{"CryptOverNvme", {254, 0}, Media::SolidState},
                      MediaCase{"RaidOverBoth", {9, 0}, Media::Rotational},
                      MediaCase{"MapperOverRaid", {254, 1}, Media::Rotational},
                      MediaCase{"LoopWithoutFlag", {7, 0}, Media::Unknown},
                      MediaCase{"MissingDevice", {8, 99}, Media::Unknown},
                      MediaCase{"PartOfItGone", {254, 2}, Media::Unknown},
                      MediaCase{"BuiltFromEachOther", {254, 20}, Media::Unknown},
                      MediaCase{
                          "DeepestStackFollowed", {254, 100 + kMaxStackedDevices - 2}, Media::SolidState},
                      MediaCase{"StackTooDeep", {254, 200 + kMaxStackedDevices - 1}, Media::Unknown}),
    [](const auto& row) { return std::string(row.param.name); });

// The path side: a real path, whose real mount id is given a line of a fixture table that puts
// it on one of the fake disks.
class SolidStatePath : public FakeDisks {
protected:
    // Writes a two-line mount table: an unrelated mount, then one for the path's real mount id,
    // with the rest of the line taken from deviceAndSource. The path is thus placed on whichever
    // fake device that string names. The dev root points at a folder that starts out missing.
    SystemRoots rootsPlacing(const std::string& path, const std::string& deviceAndSource) {
        auto id = mountIdOfPath(path);
        EXPECT_TRUE(id.ok());
        SystemRoots roots;
        roots.mountInfo = dir / "mountinfo";
        roots.sys = sysRoot;
        roots.dev = dir / "dev";
        test::writeFile(roots.mountInfo, "1 0 0:1 / /other rw - ext4 /dev/other rw\n" +
                                             std::to_string(id.value()) + " 1 " + deviceAndSource + " rw\n");
        return roots;
    }

    // The console lines the check writes are collected, so each test can expect none or exactly
    // one.
    bool ask(const char* path, const SystemRoots& roots) {
        return pathIsOnSolidStateDisk(path, roots,
                                      [this](const std::string& line) { console.push_back(line); });
    }

    std::vector<std::string> console;
};

TEST_F(SolidStatePath, APathOnTheNvmeDiskIsOnASolidStateDisk) {
    TempDir item;
    // The same path is placed in turn on the NVMe partition, the spinning partition and the
    // flagless loop device; only the first is a yes, and none of them writes a console line.
    EXPECT_TRUE(ask(item.path().c_str(), rootsPlacing(item.path(), "259:2 / /x rw - ext4 /dev/nvme0n1p2")));
    EXPECT_FALSE(ask(item.path().c_str(), rootsPlacing(item.path(), "8:1 / /x rw - ext4 /dev/sda1")));
    EXPECT_FALSE(ask(item.path().c_str(), rootsPlacing(item.path(), "7:0 / /x rw - ext4 /dev/loop0")));
    EXPECT_TRUE(console.empty());
}

TEST_F(SolidStatePath, AnAnonymousDeviceNumberIsResolvedThroughTheSource) {
    KORVANE_REQUIRE_ROOT();
    TempDir item;
    // The number 0:48 is not in the fake sysfs, so the answer has to come through the source.
    // mknod, which needs root, creates a block node there that carries 259:2, the NVMe partition's
    // number.
    SystemRoots roots = rootsPlacing(item.path(), "0:48 /@ /x rw - btrfs /dev/nvme0n1p2");
    std::filesystem::create_directories(roots.dev);
    ASSERT_EQ(::mknod((roots.dev + "/nvme0n1p2").c_str(), S_IFBLK | 0600, ::makedev(259, 2)), 0);
    EXPECT_TRUE(ask(item.path().c_str(), roots));
    EXPECT_TRUE(console.empty());
}

// Four ways to find no disk: an nfs source with an anonymous number, a device number missing from
// sysfs, a path that does not exist and a null path. Each answers no and writes the same single
// line.
TEST_F(SolidStatePath, WithoutADiskTheAnswerIsNoAndTheConsoleSaysSo) {
    TempDir item;
    const std::vector<std::string> line{"Could not find io classes of disk"};

    EXPECT_FALSE(ask(item.path().c_str(), rootsPlacing(item.path(), "0:50 / /x rw - nfs4 server:/export")));
    EXPECT_EQ(console, line);
    console.clear();
    EXPECT_FALSE(ask(item.path().c_str(), rootsPlacing(item.path(), "8:99 / /x rw - ext4 /dev/sdz1")));
    EXPECT_EQ(console, line);
    console.clear();
    EXPECT_FALSE(
        ask((item.path() + "/missing").c_str(), rootsPlacing(item.path(), "259:2 / /x rw - ext4 /dev/x")));
    EXPECT_EQ(console, line);
    console.clear();
    EXPECT_FALSE(ask(nullptr, rootsPlacing(item.path(), "259:2 / /x rw - ext4 /dev/x")));
    EXPECT_EQ(console, line);
}

TEST_F(SolidStatePath, ATmpfsOnThisMachineHasNoDisk) {
    KORVANE_REQUIRE_ROOT();
    test::ScopedTmpfs tmpfs(dir.path(), 1 << 20);
    ASSERT_TRUE(tmpfs.mounted()) << tmpfs.error();
    // Default SystemRoots read the machine's own tables; a tmpfs has no block device, so the
    // answer is no along with the one console line.
    EXPECT_FALSE(ask(tmpfs.path().c_str(), SystemRoots{}));
    EXPECT_EQ(console, std::vector<std::string>{"Could not find io classes of disk"});
}

}  // namespace
}  // namespace korvane
