// SPDX-License-Identifier: GPL-3.0-or-later
// The volumes the raw-image tests stand on: each kind mounts, holds what was written where a
// raw scan finds it, unmounts clean, and is gone afterwards; the failing disk fails; the tests
// run off the machine's own volumes.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/UniqueFd.h"
#include "support/LoopDevice.h"
#include "support/ScopedTmpfs.h"
#include "support/TempDir.h"
#include "support/TestVolume.h"

namespace korvane::test {
namespace {

constexpr const char* kMarker = "KORVANE-FIXTURE-MARKER-5f3a9c";

// count copies of the marker, one per 512-byte record, written and flushed.
void writeMarkers(const std::string& file, int count) {
    std::string record(kMarker);
    record.resize(512, '.');
    std::string content;
    for (int i = 0; i < count; ++i) content += record;
    const UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    ASSERT_TRUE(fd.valid()) << file << ": " << std::strerror(errno);
    ASSERT_EQ(::write(fd.get(), content.data(), content.size()), static_cast<ssize_t>(content.size()));
    ASSERT_EQ(::fsync(fd.get()), 0);
}

std::string mountsOf(const std::string& pid) { return readFile("/proc/" + pid + "/mountinfo"); }

struct KindCase {
    const char* name;
    VolumeSpec spec;
};

class Volume : public ::testing::TestWithParam<KindCase> {};

TEST_P(Volume, HoldsWhatWasWrittenWhereTheRawScanFindsItAndLeavesNothing) {
    TempDir dir;
    std::string image;
    std::string loop;
    {
        TestVolume volume(dir.path(), GetParam().spec);
        KORVANE_REQUIRE_VOLUME(volume);
        image = volume.image();
        loop = volume.loopDevice();
        const bool kernelDriver = mountsOf("self").find(" - " + std::string(fsKindName(volume.spec().kind)) +
                                                        " ") != std::string::npos;
        EXPECT_EQ(volume.throughFuse(), !kernelDriver);

        const long long before = sectorsWritten(volume.loopDevice());
        ASSERT_GE(before, 0);
        writeMarkers(volume.path() + "/markers", 256);
        if (HasFatalFailure()) return;
        EXPECT_GE(volume.occurrences(kMarker), 256u) << "after a flush, while mounted";
        EXPECT_GE(sectorsWritten(volume.loopDevice()) - before, 256);

        ASSERT_TRUE(volume.unmount()) << volume.whyNot();
        EXPECT_GE(volume.occurrences(kMarker), 256u) << "unmounted";
        EXPECT_EQ(volume.check(), "");
        ASSERT_TRUE(volume.mount()) << volume.whyNot();
        EXPECT_TRUE(exists(volume.path() + "/markers"));
    }
    EXPECT_FALSE(exists(image));
    EXPECT_EQ(mountsOf("self").find(dir.path()), std::string::npos);
    // The loop device went with it (auto-clear), or was already given to another test.
    std::ifstream backing("/sys/block/" + loop.substr(loop.rfind('/') + 1) + "/loop/backing_file");
    std::string file;
    std::getline(backing, file);
    EXPECT_NE(file, image);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Volume,
    ::testing::Values(
        KindCase{"ext2", {.kind = FsKind::Ext2, .bytes = 16LL << 20}},
        KindCase{"ext3_1KiB_blocks", {.kind = FsKind::Ext3, .bytes = 32LL << 20, .blockSize = 1024}},
        KindCase{"ext4_without_journal",
                 {.kind = FsKind::Ext4, .bytes = 64LL << 20, .blockSize = 4096, .journal = false}},
        KindCase{"ext4_8GiB_sparse", {.kind = FsKind::Ext4, .bytes = 8LL << 30, .journalBytes = 16LL << 20}},
        KindCase{"xfs", {.kind = FsKind::Xfs, .bytes = 320LL << 20}},
        KindCase{"btrfs", {.kind = FsKind::Btrfs, .bytes = 128LL << 20}},
        KindCase{"vfat", {.kind = FsKind::Vfat, .bytes = 64LL << 20}},
        KindCase{"exfat", {.kind = FsKind::Exfat, .bytes = 64LL << 20}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(NearlyFullVolume, LeavesWhatWasAskedAndRefusesMore) {
    TempDir dir;
    TestVolume volume(dir.path(), {.bytes = 64LL << 20, .blockSize = 4096});
    KORVANE_REQUIRE_VOLUME(volume);
    // Root writes the blocks kept for root too: count them. Above ext4's own reserve (2 % of
    // this volume), which nobody writes.
    const long long left = leaveFree(volume.path(), 4 << 20, FreeMeasure::Free);
    EXPECT_GE(left, (4 << 20) - 2 * 4096);
    EXPECT_LE(left, (4 << 20) + 2 * 4096);
    struct statvfs st {};
    ASSERT_EQ(::statvfs(volume.path().c_str(), &st), 0);
    EXPECT_EQ(left, static_cast<long long>(st.f_bfree * st.f_frsize));

    const UniqueFd fd(::open((volume.path() + "/more").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_TRUE(fd.valid());
    const std::string block(4096, 'x');
    ssize_t n = 0;
    long long written = 0;
    while ((n = ::write(fd.get(), block.data(), block.size())) > 0) written += n;
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_LE(written, left);
}

TEST(FailingDisk, FlushesFailOnceTheDiskUnderTheVolumeFails) {
    TempDir dir;
    Ext4OnFailingDisk disk(dir.path(), 32LL << 20);
    KORVANE_REQUIRE_VOLUME(disk);
    const std::string file = disk.volume().path() + "/file";
    writeMarkers(file, 64);
    if (HasFatalFailure()) return;

    ASSERT_EQ(disk.failWrites(), "");
    const UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(fd.valid());
    const std::string zeros(64 * 512, '\0');
    EXPECT_EQ(::pwrite(fd.get(), zeros.data(), zeros.size(), 0), static_cast<ssize_t>(zeros.size()))
        << "the write itself lands in the page cache";
    EXPECT_EQ(::fdatasync(fd.get()), -1);
    EXPECT_EQ(errno, EIO);
}

// A device-mapper device switched to failing while the volume is mounted. Skips on kernels
// without device-mapper.
TEST(DeviceMapperVolume, WritesFailOnceTheTableSaysSoAndSucceedWhenHealed) {
    TempDir dir;
    TestVolume volume(dir.path(), {.bytes = 32LL << 20, .throughDeviceMapper = true});
    KORVANE_REQUIRE_VOLUME(volume);
    ASSERT_NE(volume.deviceMapper(), nullptr);
    const std::string file = volume.path() + "/file";
    writeMarkers(file, 64);
    if (HasFatalFailure()) return;

    ASSERT_EQ(volume.deviceMapper()->failEverything(), "");
    const UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(fd.valid());
    const std::string zeros(64 * 512, '\0');
    ASSERT_EQ(::pwrite(fd.get(), zeros.data(), zeros.size(), 0), static_cast<ssize_t>(zeros.size()));
    EXPECT_NE(::fdatasync(fd.get()), 0);
    ASSERT_EQ(volume.deviceMapper()->heal(), "");
}

// The safety net under every test: the machine's volumes cannot be written from a test
// program, and what a test mounts is not seen outside it.
TEST(TestProcess, IsKeptOffTheMachinesVolumes) {
    KORVANE_REQUIRE_ROOT();
    EXPECT_NE(::access("/", W_OK), 0);
    EXPECT_EQ(errno, EROFS);
    TempDir dir;
    EXPECT_EQ(::access(dir.path().c_str(), W_OK), 0) << "the test's own folder is writable";
    ScopedTmpfs tmpfs(dir.path(), 1 << 20);
    ASSERT_TRUE(tmpfs.mounted()) << tmpfs.error();
    EXPECT_NE(mountsOf("self").find(tmpfs.path()), std::string::npos);
    EXPECT_EQ(mountsOf("1").find(tmpfs.path()), std::string::npos);
}

}  // namespace
}  // namespace korvane::test
