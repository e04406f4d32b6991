// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "ScheduleTestSupport.h"
#include "schedule/RunVolumes.h"

namespace korvane {
namespace {

OfferedVolume volume(std::string mountPoint, std::string title, std::string fsType,
                     VolumeKind kind = VolumeKind::Local) {
    VolumeInfo info{mountPoint, title, fsType, kind, false};
    return OfferedVolume{std::move(title), std::move(mountPoint), info};
}

// "/", an external disk, a file server and a disc, as the mount table lists them.
const std::vector<OfferedVolume> kMounted = {
    volume("/", "Startup", "ext4"),
    volume("/media/u/External", "External", "exfat"),
    volume("/mnt/server", "server", "smbfs", VolumeKind::Network),
    volume("/media/u/DISC", "DISC", "iso9660", VolumeKind::Optical),
};

// Every recorded path still has itself as free-space path.
std::optional<std::string> same(const std::string& path) { return path; }

struct RunVolumesCase {
    const char* what;
    std::int64_t disk;
    std::vector<std::string> chosen;
    std::vector<std::string> expected;
};

class RunVolumes : public ::testing::TestWithParam<RunVolumesCase> {};

TEST_P(RunVolumes, TakesTheModesVolumesThenTheChosenOnes) {
    const RunVolumesCase& c = GetParam();
    ScheduleRecord r;
    r.disk = c.disk;
    r.specificDisks = c.chosen;
    EXPECT_EQ(volumesOfRun(r, kMounted, specificDisks(r, kMounted), same), c.expected);
}

const RunVolumesCase kCases[] = {
    {"none", kNoDisks, {}, {}},
    {"startup only", kStartupDisk, {}, {"/"}},
    {"others leave out network and optical", kOtherLocalDisks, {}, {"/media/u/External"}},
    {"local takes the startup volume too", kLocalDisks, {}, {"/", "/media/u/External"}},
    {"all whatever the file system",
     kAllDisks,
     {},
     {"/", "/media/u/External", "/mnt/server", "/media/u/DISC"}},
    {"an unknown mode takes none", 7, {}, {}},
    {"a chosen server is taken whatever its type",
     kOtherLocalDisks,
     {"server"},
     {"/media/u/External", "/mnt/server"}},
    {"chosen volumes follow in the order chosen", kNoDisks, {"DISC", "Startup"}, {"/media/u/DISC", "/"}},
    {"a chosen volume the mode took is not repeated", kLocalDisks, {"External"}, {"/", "/media/u/External"}},
    {"an unmounted chosen volume is skipped", kNoDisks, {"Gone"}, {}},
    {"a chosen name listed twice is taken once", kNoDisks, {"External", "External"}, {"/media/u/External"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, RunVolumes, ::testing::ValuesIn(kCases), test::CaseName{});

TEST(RunVolumesStartup, IsNeverLeftOutForItsType) {
    const std::vector<OfferedVolume> mounted = {volume("/", "Startup", "nfs4", VolumeKind::Network)};
    ScheduleRecord r;
    r.disk = kLocalDisks;
    EXPECT_EQ(volumesOfRun(r, mounted, specificDisks(r, mounted), same), std::vector<std::string>{"/"});
}

TEST(RunVolumesFileSystems, NetworkAndOpticalTypesAreLeftOut) {
    for (const char* type : {"nfs",        "nfs4",       "cifs",        "smb3",           "smbfs",
                             "ncpfs",      "9p",         "ceph",        "glusterfs",      "afs",
                             "davfs",      "fuse.sshfs", "fuse.davfs2", "fuse.curlftpfs", "fuse.gvfsd-fuse",
                             "fuse.afpfs", "iso9660",    "afpfs",       "cd9660",         "cddafs",
                             "ftp",        "webdav"}) {
        EXPECT_TRUE(isNetworkOrOpticalFileSystem(VolumeInfo{"/mnt/x", "x", type, VolumeKind::Local, false}))
            << type;
    }
    EXPECT_TRUE(isNetworkOrOpticalFileSystem(VolumeInfo{"/mnt/x", "x", "udf", VolumeKind::Optical, true}));
    for (const char* type : {"ext4", "btrfs", "xfs", "vfat", "exfat", "ntfs3", "fuseblk", "udf"})
        EXPECT_FALSE(isNetworkOrOpticalFileSystem(VolumeInfo{"/mnt/x", "x", type, VolumeKind::Local, true}))
            << type;
}

TEST(SpecificDiskList, ListsMountedVolumesThenRememberedOnes) {
    ScheduleRecord r;
    r.specificDisks = {"Gone", "External"};
    const auto disks = specificDisks(r, {kMounted[0], kMounted[1]});
    ASSERT_EQ(disks.size(), 3u);
    EXPECT_EQ(disks[0].title, "Startup");
    EXPECT_FALSE(disks[0].chosen);
    EXPECT_EQ(disks[1].freespacePath, "/media/u/External");
    EXPECT_TRUE(disks[1].chosen);
    EXPECT_EQ(disks[2].title, "Gone");
    EXPECT_EQ(disks[2].freespacePath, "");
    EXPECT_TRUE(disks[2].chosen);
}

TEST(SpecificDiskList, AChosenVolumeThatLostItsFreeSpacePathIsSkipped) {
    ScheduleRecord r;
    r.specificDisks = {"External"};
    const auto none = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
    EXPECT_TRUE(volumesOfRun(r, kMounted, specificDisks(r, kMounted), none).empty());
}

}  // namespace
}  // namespace korvane
