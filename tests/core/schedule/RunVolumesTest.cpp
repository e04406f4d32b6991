// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "ScheduleTestSupport.h"
#include "schedule/RunVolumes.h"

namespace korvane {
namespace {

// Builds a mounted volume offer whose title and mount point appear both on the offer and inside
// its VolumeInfo; the kind defaults to Local and the UUID to empty.
OfferedVolume volume(std::string mountPoint, std::string title, std::string fsType,
                     VolumeKind kind = VolumeKind::Local, std::string uuid = "") {
    // The info is built from copies of title and mount point before the next line moves them;
    // swapping the two lines would leave the info with empty strings.
    VolumeInfo info{mountPoint, title, fsType, kind, false, std::move(uuid)};
    return OfferedVolume{std::move(title), std::move(mountPoint), info};
}

// "/", an external disk, a file server, a disc, and two sticks both labelled "data", as the
// mount table lists them.
const std::vector<OfferedVolume> kMounted = {
    volume("/", "Startup", "ext4", VolumeKind::Local, "0a0a"),
    volume("/media/u/External", "External", "exfat", VolumeKind::Local, "1E2F-3A4B"),
    volume("/mnt/server", "server", "smbfs", VolumeKind::Network),
    volume("/media/u/DISC", "DISC", "iso9660", VolumeKind::Optical),
    volume("/media/u/data", "data", "ext4", VolumeKind::Local, "aaaa"),
    volume("/media/u/data1", "data", "ext4", VolumeKind::Local, "bbbb"),
};

// Every recorded path still has itself as free-space path.
std::optional<std::string> same(const std::string& path) { return path; }

// A choice recorded by name alone, with empty UUID and mount point, so it can only be matched by
// title; that is why a bare "data" is ambiguous among the two sticks.
ChosenVolume byName(std::string name) { return {std::move(name), "", ""}; }

// One planning case: the disk mode, the chosen entries in order, the free-space paths expected in
// order, and the skipped choices in the form skippedOf produces.
struct RunVolumesCase {
    const char* what;
    std::int64_t disk;
    std::vector<ChosenVolume> chosen;
    std::vector<std::string> expected;
    std::vector<std::string> skipped = {};  // "name: not mounted" or "name: ambiguous"
};

// Reduces each skipped choice to its name plus a reason; any place other than Ambiguous is
// reported as "not mounted".
std::vector<std::string> skippedOf(const RunPlan& plan) {
    std::vector<std::string> out;
    for (const SkippedVolume& s : plan.skipped)
        out.push_back(s.chosen.name + (s.place == ChosenPlace::Ambiguous ? ": ambiguous" : ": not mounted"));
    return out;
}

class RunVolumes : public ::testing::TestWithParam<RunVolumesCase> {};

// The mode's volumes come first in mount-table order, then each chosen volume the mode did not
// already take, in the order chosen.
TEST_P(RunVolumes, TakesTheModesVolumesThenTheChosenOnes) {
    const RunVolumesCase& c = GetParam();
    ScheduleRecord r;
    r.disk = c.disk;
    r.specificDisks = c.chosen;
    // With `same` as the free-space lookup, each expected path equals the volume's mount point.
    const RunPlan plan = planRun(r, kMounted, same);
    EXPECT_EQ(plan.freespacePaths(), c.expected);
    EXPECT_EQ(skippedOf(plan), c.skipped);
}

// For "the UUID tells which data", the stored mount point /media/u/data is outvoted by UUID bbbb,
// which only /media/u/data1 has; with UUID cccc mounted nowhere, the choice is skipped rather than
// falling back to either volume named "data".
const RunVolumesCase kCases[] = {
    {"none", kNoDisks, {}, {}},
    {"startup only", kStartupDisk, {}, {"/"}},
    {"others leave out network and optical",
     kOtherLocalDisks,
     {},
     {"/media/u/External", "/media/u/data", "/media/u/data1"}},
    {"all whatever the file system",
     kAllDisks,
     {},
     {"/", "/media/u/External", "/mnt/server", "/media/u/DISC", "/media/u/data", "/media/u/data1"}},
    {"an unknown mode takes none", 7, {}, {}},
    {"a chosen server is taken whatever its type", kStartupDisk, {byName("server")}, {"/", "/mnt/server"}},
    {"chosen volumes follow in the order chosen",
     kNoDisks,
     {byName("DISC"), byName("Startup")},
     {"/media/u/DISC", "/"}},
    {"a chosen volume the mode took is not repeated",
     kLocalDisks,
     {byName("External")},
     {"/", "/media/u/External", "/media/u/data", "/media/u/data1"}},
    {"an unmounted chosen volume is skipped", kNoDisks, {byName("Gone")}, {}, {"Gone: not mounted"}},
    {"a chosen name listed twice is taken once",
     kNoDisks,
     {byName("External"), byName("External")},
     {"/media/u/External"}},
    // Two volumes named "data".
    {"the UUID tells which data", kNoDisks, {{"data", "bbbb", "/media/u/data"}}, {"/media/u/data1"}},
    {"a renamed volume is found by its UUID",
     kNoDisks,
     {{"Old Name", "aaaa", "/media/u/old"}},
     {"/media/u/data"}},
    {"a UUID not mounted is not another volume of the name",
     kNoDisks,
     {{"data", "cccc", "/media/u/data"}},
     {},
     {"data: not mounted"}},
    {"a name alone that two volumes have is not treated",
     kNoDisks,
     {byName("data"), byName("External")},
     {"/media/u/External"},
     {"data: ambiguous"}},
};

// Each instance is named after its `what`, with every non-alphanumeric character turned into an
// underscore.
INSTANTIATE_TEST_SUITE_P(Cases, RunVolumes, ::testing::ValuesIn(kCases), test::CaseName{});

// The root volume stays in a local-disks run even when mounted as a network file system.
TEST(RunVolumesStartup, IsNeverLeftOutForItsType) {
    const std::vector<OfferedVolume> mounted = {volume("/", "Startup", "nfs4", VolumeKind::Network)};
    ScheduleRecord r;
    r.disk = kLocalDisks;
    EXPECT_EQ(planRun(r, mounted, same).freespacePaths(), std::vector<std::string>{"/"});
}

// The type alone decides here, since `volume` defaults the kind to Local; "udf" counts as optical
// only when the volume's kind is Optical, and is otherwise left in.
TEST(RunVolumesFileSystems, NetworkAndOpticalTypesAreLeftOut) {
    for (const char* type : {"nfs",        "nfs4",       "cifs",        "smb3",           "smbfs",
                             "ncpfs",      "9p",         "ceph",        "glusterfs",      "afs",
                             "davfs",      "fuse.sshfs", "fuse.davfs2", "fuse.curlftpfs", "fuse.gvfsd-fuse",
                             "fuse.afpfs", "iso9660",    "afpfs",       "cd9660",         "cddafs",
                             "ftp",        "webdav"}) {
        EXPECT_TRUE(isNetworkOrOpticalFileSystem(volume("/mnt/x", "x", type).volume)) << type;
    }
    EXPECT_TRUE(isNetworkOrOpticalFileSystem(volume("/mnt/x", "x", "udf", VolumeKind::Optical).volume));
    for (const char* type : {"ext4", "btrfs", "xfs", "vfat", "exfat", "ntfs3", "fuseblk", "udf"})
        EXPECT_FALSE(isNetworkOrOpticalFileSystem(volume("/mnt/x", "x", type).volume)) << type;
}

// The list holds the six mounted volumes in order (indices 0 to 5), then the two choices matching
// none: "Gone" at 6, not mounted, and the bare "data" at 7, ambiguous, giving eight entries.
TEST(SpecificDiskList, ListsMountedVolumesThenTheChosenOnesNoneOfThemIs) {
    ScheduleRecord r;
    r.specificDisks = {byName("Gone"), {"data", "bbbb", "/media/u/data1"}, byName("data")};
    const auto disks = specificDisks(r, kMounted);
    ASSERT_EQ(disks.size(), kMounted.size() + 2);
    // Index 4 is /media/u/data (UUID aaaa), which the UUID bbbb choice does not tick.
    EXPECT_FALSE(disks[4].chosen) << "the other volume named data";
    EXPECT_TRUE(disks[5].chosen);
    EXPECT_EQ(disks[5].entry, (ChosenVolume{"data", "bbbb", "/media/u/data1"})) << "what unticking drops";
    EXPECT_EQ(disks[6].title, "Gone");
    EXPECT_EQ(disks[6].freespacePath, "");
    EXPECT_EQ(disks[6].place, ChosenPlace::NotMounted);
    EXPECT_EQ(disks[7].place, ChosenPlace::Ambiguous);
    EXPECT_EQ(disks[7].sameNamed, (std::vector<std::string>{"/media/u/data", "/media/u/data1"}));
    // Ticking stores the volume with its identity.
    EXPECT_EQ(disks[1].entry, (ChosenVolume{"External", "1E2F-3A4B", "/media/u/External"}));
}

// A lookup that finds no free-space path makes a mounted chosen volume count as not mounted, so
// nothing is planned.
TEST(SpecificDiskList, AChosenVolumeThatLostItsFreeSpacePathIsSkipped) {
    ScheduleRecord r;
    r.specificDisks = {byName("External")};
    const auto none = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
    const RunPlan plan = planRun(r, kMounted, none);
    EXPECT_TRUE(plan.volumes.empty());
    EXPECT_EQ(skippedOf(plan), std::vector<std::string>{"External: not mounted"});
}

}  // namespace
}  // namespace korvane
