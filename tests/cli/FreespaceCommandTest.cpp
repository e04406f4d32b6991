// SPDX-License-Identifier: GPL-3.0-or-later
// korvane freespace, run as a user runs it, on real size-limited volumes.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include "KorvaneProcess.h"
#include "support/ScopedTmpfs.h"
#include "support/TempDir.h"
#include "support/TestVolume.h"

namespace korvane::test {
namespace {

// The folder a fill makes at the volume's root for its fill files: a finished or cancelled fill
// must leave none, a declined confirmation leaves it empty, and the leftover tests make it by hand
// as a killed fill would have left it.
constexpr const char* kFillFolder = "Korvane X FreeSpace";

// Gives -1 when lstat fails, as for a path not made yet, so the poll below waits until the fill
// file exists and holds written bytes.
long long sizeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

class FreespaceCommand : public ::testing::Test {
protected:
    // The log is turned on so each test can read back what the run logged through home.logFile().
    void SetUp() override { ASSERT_TRUE(setSetting(home, "ActivityLog", "yes")); }
    KorvaneHome home;
    TempDir work;
};

TEST_F(FreespaceCommand, FillsAVolumeNamedByItsMountPointAndLeavesItEmpty) {
    KORVANE_REQUIRE_ROOT();
    // A fresh volume holds only lost+found, so after the run it must hold that and nothing else.
    TestVolume fs(work.path(), {.bytes = 24 << 20, .name = "by-mount-point"});
    KORVANE_REQUIRE_VOLUME(fs);
    // Free space after the run equal to this shows every fill file was deleted and none of the
    // space kept.
    const long long freeBefore = freeBytes(fs.path());

    const Finished r = runKorvane(home, {"freespace", fs.path()});

    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(folderEntries(fs.path()), (std::vector<std::string>{"lost+found"}));
    EXPECT_EQ(freeBytes(fs.path()), freeBefore);
    const std::string log = readFile(home.logFile());
    // Log lines end in CRLF and start with a space after whatever leads them; FreeSpace.0 is the
    // first fill file in the fill folder.
    for (const std::string& line : std::vector<std::string>{
             " Freespace shredding begin for: by-mount-point\r\n",
             " File shredded successfully: " + fs.path() + "/" + kFillFolder + "/FreeSpace.0\r\n",
             " File deleted successfully: " + fs.path() + "/" + kFillFolder + "/FreeSpace.0\r\n",
             " Freespace shredding end for: by-mount-point\r\n"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
}

// Parameterized by the signal number; it inherits FreespaceCommand's SetUp, so the log is on here
// too.
class InterruptedFill : public FreespaceCommand, public ::testing::WithParamInterface<int> {};

TEST_P(InterruptedFill, CancelsLikeTheCancelButtonAndLeavesNoFillBehind) {
    KORVANE_REQUIRE_ROOT();
    // Filling all of it would take minutes (16 passes of random data per chunk) and a chunk takes
    // milliseconds: only a fill that was really cancelled ends within the wait below. The sparse
    // image takes room only for what is written.
    TestVolume fs(work.path(), {.bytes = 1LL << 30, .name = "interrupted"});
    KORVANE_REQUIRE_VOLUME(fs);
    ASSERT_TRUE(setSetting(home, "NumberOfWrites", "16"));
    const long long freeBefore = freeBytes(fs.path());
    const std::string fill = fs.path() + "/" + kFillFolder + "/FreeSpace.0";

    KorvaneProcess p(home, {"freespace", fs.path()});
    // Signalling only once the fill file has data makes the signal land during the fill, not
    // before it starts.
    ASSERT_TRUE(eventually([&] { return sizeOf(fill) > 0; }));
    p.signal(GetParam());
    const Finished r = p.wait(std::chrono::seconds(60));

    // The run must end as killed by the same signal, but only after the cleanup checked below.
    EXPECT_EQ(r.signal, GetParam()) << r.err;
    EXPECT_EQ(folderEntries(fs.path()), (std::vector<std::string>{"lost+found"}))
        << "no fill file or folder left";
    EXPECT_EQ(freeBytes(fs.path()), freeBefore);
    EXPECT_NE(r.err.find("cancelling the free-space fill"), std::string::npos) << r.err;
    const std::string log = readFile(home.logFile());
    // The deleted fill file, the end line and "Log closed" show cleanup and the log's close ran
    // before the process ended.
    EXPECT_NE(log.find(" File deleted successfully: " + fill + "\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" Freespace shredding end for: interrupted\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" Log closed\r\n"), std::string::npos) << log;
}

// Test names take the signal's name instead of its number.
INSTANTIATE_TEST_SUITE_P(Signals, InterruptedFill, ::testing::Values(SIGINT, SIGTERM), [](const auto& row) {
    return std::string(row.param == SIGINT ? "SIGINT" : "SIGTERM");
});

TEST_F(FreespaceCommand, ADeclinedConfirmationLeavesTheEmptyFillFolder) {
    KORVANE_REQUIRE_ROOT();
    TestVolume fs(work.path(), {.bytes = 24 << 20, .name = "declined"});
    KORVANE_REQUIRE_VOLUME(fs);
    // With confirmation on, no --yes, and standard input not a terminal, the question takes its
    // default No and the run exits 1.
    ASSERT_TRUE(setSetting(home, "ConfirmFreespace", "yes"));

    const Finished r = runKorvane(home, {"freespace", fs.path()});

    EXPECT_EQ(r.exitCode, 1) << r.err;
    // The fill folder is made before the question is asked, so a No leaves it behind, empty.
    EXPECT_EQ(folderEntries(fs.path()), (std::vector<std::string>{kFillFolder, "lost+found"}));
    EXPECT_TRUE(folderEntries(fs.path() + "/" + kFillFolder).empty());
    EXPECT_NE(
        r.err.find(
            "Fill the free space of declined with overwritten files until the volume is full, then delete "
            "them? Other programs may find the volume full meanwhile.\n--yes answers Yes.\n  1) No "
            "(default)\n  2) Yes\nAnswer: No (standard input is not a terminal)\n"),
        std::string::npos)
        << r.err;
}

TEST_F(FreespaceCommand, AListedVolumeByItsDisplayName) {
    KORVANE_REQUIRE_ROOT();
    TestVolume volume(work.path(), {.bytes = 24 << 20, .name = "listed-by-name"});
    KORVANE_REQUIRE_VOLUME(volume);

    // The mount point must be listed, so the display name given next resolves to this same volume.
    const Finished listed = runKorvane(home, {"volumes"});
    EXPECT_NE(listed.out.find(volume.path()), std::string::npos) << listed.out;

    const Finished r = runKorvane(home, {"freespace", "--yes", "listed-by-name"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(folderEntries(volume.path()), (std::vector<std::string>{"lost+found"}));
}

// File systems without a disk are never filled: a fill of a cgroup or a tmpfs fills memory.
TEST_F(FreespaceCommand, AFileSystemWithoutADiskIsRefused) {
    KORVANE_REQUIRE_ROOT();
    // An 8 MiB tmpfs stands for memory-backed file systems beside the kernel views /proc and /sys.
    ScopedTmpfs tmpfs(work.path(), 8 << 20);
    ASSERT_TRUE(tmpfs.mounted()) << tmpfs.error();
    struct Case {
        std::string volume;
        std::string said;
    };
    std::vector<Case> cases{
        {"/proc", "'/proc' is a view of the kernel (proc), not a disk: there is no disk space to shred"},
        {"/sys", "'/sys' is a view of the kernel (sysfs), not a disk: there is no disk space to shred"},
        {tmpfs.path(), "'" + tmpfs.path() + "' is in memory: there is no disk space to shred"}};
    for (const Case& c : cases) {
        const Finished r = runKorvane(home, {"freespace", "--yes", c.volume});
        // Each refusal is a usage error, exit 2, with its own reason naming the kind of file
        // system.
        EXPECT_EQ(r.exitCode, 2) << c.volume << ": " << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    }
    // Nothing is made in the tmpfs, so the refusal comes before any fill folder is created.
    EXPECT_TRUE(folderEntries(tmpfs.path()).empty()) << "nothing made in the tmpfs";
}

TEST_F(FreespaceCommand, SomethingThatIsNoVolumeIsAUsageError) {
    // The test's own folder is a plain directory, not a mount point: exit 2 and nothing made in
    // it.
    const Finished r = runKorvane(home, {"freespace", work.path()});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("is not a mounted volume"), std::string::npos) << r.err;
    EXPECT_TRUE(folderEntries(work.path()).empty());
}

struct LeftoverCase {
    const char* name;
    std::vector<std::string> args;  // "VOL" stands for the volume's mount point, "FILE" for a file on it
    // True where the command must remove the leftover fill file and say so; false where it must
    // only report it.
    bool givenBack;
};

class LeftoverFillAtStart : public FreespaceCommand, public ::testing::WithParamInterface<LeftoverCase> {};

// What a killed fill left is given back only by a command that is about to shred free space; any
// other command (a dry run, TAB completion's `volumes --json`) says it is there and which
// command gives it back, and leaves it where it is.
TEST_P(LeftoverFillAtStart, IsGivenBackOnlyWhereFreeSpaceIsShredded) {
    KORVANE_REQUIRE_ROOT();
    TestVolume volume(work.path(), {.bytes = 24 << 20, .name = "leftover"});
    KORVANE_REQUIRE_VOLUME(volume);
    const std::string folder = volume.path() + "/" + kFillFolder;
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    // A 2 MiB file in the fill folder stands for what a killed fill left; "file" gives the shred
    // dry run a target whose content must stay.
    makeFileOfSize(folder + "/FreeSpace.0", 2 << 20, 0);
    writeFile(volume.path() + "/file", "kept");
    std::vector<std::string> args;
    // "VOL" and "FILE" are replaced by real paths; other arguments pass unchanged.
    for (const std::string& a : GetParam().args)
        args.push_back(a == "VOL" ? volume.path() : a == "FILE" ? volume.path() + "/file" : a);

    const Finished r = runKorvane(home, args);

    // The leftover exists after the run exactly when this command is not one that gives it back.
    EXPECT_EQ(exists(folder + "/FreeSpace.0"), !GetParam().givenBack) << r.err;
    if (GetParam().givenBack) {
        EXPECT_NE(
            r.err.find("korvane: Removed the free-space fill files an interrupted run left on leftover: "),
            std::string::npos)
            << r.err;
    } else {
        // A command that leaves the leftover names the freespace command, with this volume's mount
        // point, that gives the space back.
        EXPECT_NE(r.err.find("`korvane freespace " + volume.path() + "` gives the space back"),
                  std::string::npos)
            << r.err;
        // A dry run must leave the target file with its content.
        EXPECT_EQ(readFile(volume.path() + "/file"), "kept");
    }
}

// Dry runs, listings, settings and log leave the leftover; a real freespace run and both schedule
// runs remove it.
INSTANTIATE_TEST_SUITE_P(
    Commands, LeftoverFillAtStart,
    ::testing::Values(LeftoverCase{"ShredDryRun", {"shred", "-n", "FILE"}, false},
                      LeftoverCase{"FreespaceDryRun", {"freespace", "-n", "VOL"}, false},
                      LeftoverCase{"Volumes", {"volumes", "--json"}, false},
                      LeftoverCase{"Settings", {"settings"}, false}, LeftoverCase{"Log", {"log"}, false},
                      LeftoverCase{"Freespace", {"freespace", "--yes", "--passes", "1", "VOL"}, true},
                      LeftoverCase{"ScheduleRun", {"schedule", "run"}, true},
                      LeftoverCase{"ScheduleRunIfDue", {"schedule", "run", "--if-due", "--quiet"}, true}),
    [](const auto& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace korvane::test
