// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <limits>
#include <thread>
#include <utility>

#include "platform/FileOperations.h"
#include "platform/Paths.h"
#include "shred/ForkWriter.h"
#include "shred/freespace/FreeSpaceFill.h"
#include "support/EngineFakes.h"
#include "support/ScopedTmpfs.h"
#include "support/TempDir.h"
#include "support/TestVolume.h"
#include "volumes/FreeBytes.h"

namespace korvane {
namespace {

using test::TempDir;

constexpr long long kVolumeBytes = 64LL << 20;

// A real, size-limited tmpfs offered as a volume titled "Scratch".
class FreeSpaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        KORVANE_REQUIRE_ROOT();
        vol = std::make_unique<test::ScopedTmpfs>(dir.path(), kVolumeBytes);
        ASSERT_TRUE(vol->mounted()) << vol->error();
        h.volumes.volumes = {{"Scratch", vol->path()}};
        h.set(SettingKey::NumberOfWrites, 2);
        h.set(SettingKey::OverwritePattern, 3);
        h.set(SettingKey::ActivityLog, 1);
    }
    std::string fillFolder() const { return vol->path() + "/Korvane X FreeSpace"; }

    TempDir dir;
    std::unique_ptr<test::ScopedTmpfs> vol;
    test::EngineHarness h;
    test::NotificationLog notes{h.notifications, {kFreespaceNotification}};
};

TEST_F(FreeSpaceTest, FillsTheVolumeToTheEndAndFreesItAgain) {
    test::writeFile(vol->path() + "/keep.txt", "user data");
    const long long freeBefore = test::freeBytes(vol->path());
    long long lowestFree = freeBefore;
    h.display.onFields = [&](const DisplayFields&) {
        lowestFree = std::min(lowestFree, test::freeBytes(vol->path()));
    };

    std::vector<std::string> list{"Scratch"};
    h.engine.shredDroppedFile(list);

    EXPECT_TRUE(list.empty());
    EXPECT_LT(lowestFree, 256 * 1024) << "the fill reached the end of the volume";
    EXPECT_EQ(test::freeBytes(vol->path()), freeBefore);
    EXPECT_FALSE(test::exists(fillFolder()));
    EXPECT_EQ(test::readFile(vol->path() + "/keep.txt"), "user data");
    EXPECT_EQ(notes.seen(), (std::vector<std::string>{std::string(kFreespaceNotification) + "|" + vol->path(),
                                                      kFreespaceNotification}));
    EXPECT_EQ(h.display.cancelEnabled, (std::vector<bool>{true, false}));

    std::vector<std::string> lines = h.logLines.lines();
    lines.erase(lines.begin(), lines.begin() + 2);  // the settings summary
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines.front(), "Freespace shredding begin for: Scratch");
    EXPECT_EQ(lines[1], "File shredded successfully: " + fillFolder() + "/FreeSpace.0");
    EXPECT_EQ(lines[lines.size() - 3], "File deleted successfully: " + fillFolder() + "/FreeSpace.0");
    EXPECT_EQ(lines[lines.size() - 2], "File shredded successfully: " + fillFolder());
    EXPECT_EQ(lines.back(), "Freespace shredding end for: Scratch");
    EXPECT_TRUE(h.alerts.shown.empty());
}

TEST_F(FreeSpaceTest, LeftoverFillFilesAreReusedPastAndDeleted) {
    ::mkdir(fillFolder().c_str(), 0700);
    test::writeFile(fillFolder() + "/FreeSpace.0", "old");
    test::writeFile(fillFolder() + "/FreeSpace.1", "old");
    std::vector<std::string> list{vol->path()};
    h.engine.shredDroppedFile(list);
    const auto lines = h.logLines.lines();
    EXPECT_NE(
        std::find(lines.begin(), lines.end(), "File shredded successfully: " + fillFolder() + "/FreeSpace.2"),
        lines.end());
    EXPECT_NE(
        std::find(lines.begin(), lines.end(), "File deleted successfully: " + fillFolder() + "/FreeSpace.0"),
        lines.end());
    EXPECT_FALSE(test::exists(fillFolder()));
}

TEST_F(FreeSpaceTest, CancelStopsTheFillAndCleansUp) {
    int records = 0;
    h.display.onFields = [&](const DisplayFields&) {
        if (++records == 20) h.engine.requestFreeSpaceCancel();
    };
    const long long freeBefore = test::freeBytes(vol->path());
    std::vector<std::string> list{"Scratch"};
    const RunReport report = h.engine.shredDroppedFile(list);
    EXPECT_LT(records, 40) << "stopped soon after the request";
    EXPECT_FALSE(h.engine.freeSpace().cancelRequested()) << "the request does not outlive the fill";
    EXPECT_FALSE(test::exists(fillFolder()));
    EXPECT_EQ(test::freeBytes(vol->path()), freeBefore);
    // A cancelled fill is no success: the report and a line of our own after the usual end say so.
    ASSERT_EQ(report.entries.size(), 1u);
    EXPECT_EQ(report.entries[0].result, EntryResult::Incomplete);
    const int at = report.entries[0].cancelledAt;
    EXPECT_GT(at, 0);
    EXPECT_LT(at, 100);
    const auto lines = h.logLines.lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "Freespace shredding end for: Scratch");
    EXPECT_EQ(lines.back(), "Free-space shredding of Scratch cancelled at " + std::to_string(at) +
                                " %: the free space was not all overwritten");
}

TEST_F(FreeSpaceTest, CancelButtonAsksFirst) {
    std::string running;
    ASSERT_TRUE(h.engine.freeSpace().claim(vol->path(), running));
    h.engine.freeSpace().stepStarted();
    h.alerts.answers = {Answer::No, Answer::Yes};
    h.engine.mCancelFreespace();
    EXPECT_FALSE(h.engine.freeSpace().cancelRequested());
    h.engine.mCancelFreespace();
    EXPECT_TRUE(h.engine.freeSpace().cancelRequested());
    EXPECT_EQ(h.alerts.shown[0].kind, Question::Kind::ConfirmCancelFill);
    EXPECT_EQ(h.alerts.shown[0].subject, "Scratch");
    EXPECT_EQ(h.display.cancelEnabled, (std::vector<bool>{false}));
    h.engine.freeSpace().release();
    EXPECT_FALSE(h.engine.freeSpace().cancelRequested());
}

// The user presses cancel, the fill ends while the question is up, the user answers "Yes": the
// answer comes too late to mean anything, and a file shredded afterwards is overwritten whole.
TEST_F(FreeSpaceTest, CancelConfirmedAfterTheFillEndedLeavesLaterFilesWhole) {
    std::vector<std::string> list{"Scratch"};
    std::promise<void> filling;
    bool told = false;
    h.display.onFields = [&](const DisplayFields&) {
        if (!told) filling.set_value();
        told = true;
    };
    std::thread worker;
    h.alerts.answers = {Answer::Yes};
    h.alerts.onAlert = [&](const Question&) { worker.join(); };
    worker = std::thread([&] { h.engine.shredDroppedFile(list); });
    filling.get_future().wait();
    h.engine.mCancelFreespace();
    EXPECT_FALSE(worker.joinable()) << "the question was answered after the fill had ended";
    if (worker.joinable()) worker.join();
    EXPECT_FALSE(h.engine.freeSpace().cancelRequested());

    const std::string file = dir / "later.bin";
    test::makeFileOfSize(file, 4 << 20, 0x11);
    RunState later(h.random);
    ForkWriter(h.engine, later).shredForks(file, false);
    const std::string content = test::readFile(file);
    EXPECT_EQ(content.size(), std::size_t{32 * 131072}) << "every chunk";
    EXPECT_EQ(content.find('\x11'), std::string::npos);
}

// The end of a fill: the nil notification is posted while the busy marker still holds, so neither
// a new fill nor the quit guard sees a half-ended one.
TEST_F(FreeSpaceTest, EndOfAFillIsAnnouncedBeforeTheMarkerIsReleased) {
    std::vector<std::string> atEnd;
    auto reg = ObserverRegistration(
        h.notifications, h.notifications.addObserver(kFreespaceNotification, [&](const Notification& n) {
            if (n.object) return;
            atEnd.push_back(h.engine.freeSpaceVolume() ? "marked" : "released");
        }));
    std::vector<std::string> list{"Scratch"};
    h.engine.shredDroppedFile(list);
    EXPECT_EQ(atEnd, (std::vector<std::string>{"marked"}));
    EXPECT_FALSE(h.engine.freeSpaceVolume().has_value());
}

// Only a lock that a live fill holds means another fill is in progress. Any other failure to use
// our own fill folder (here: no descriptor left to open it) is a lack of access, with its reason.
TEST_F(FreeSpaceTest, OwnFillFolderThatCannotBeOpenedIsNoAccessNotInProgress) {
#if defined(__SANITIZE_ADDRESS__)
    // UBSan's vptr check opens a pipe to probe memory; with no descriptor left it reports every
    // virtual call as invalid. The plain and thread-sanitizer builds run this test.
    GTEST_SKIP() << "needs free descriptors under AddressSanitizer and UBSan";
#endif
    ::mkdir(fillFolder().c_str(), 0700);
    std::vector<std::string> list{"Scratch", "/next/entry"};
    rlimit saved{};
    ::getrlimit(RLIMIT_NOFILE, &saved);
    const int lowestFree = ::dup(0);
    ::close(lowestFree);
    rlimit none = saved;
    none.rlim_cur = static_cast<rlim_t>(lowestFree);
    ::setrlimit(RLIMIT_NOFILE, &none);
    const RunReport report = h.engine.shredDroppedFile(list);
    ::setrlimit(RLIMIT_NOFILE, &saved);

    ASSERT_FALSE(h.alerts.shown.empty());
    EXPECT_EQ(h.alerts.shown[0].kind, Question::Kind::NoAccessForFill);
    EXPECT_TRUE(list.empty()) << "the run goes on after a volume it could not use";
    const auto lines = h.logLines.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "No permission.  Freespace shredding skipped: Scratch"),
              lines.end());
    ASSERT_FALSE(report.entries.empty());
    ASSERT_EQ(report.entries[0].problems.size(), 1u);
    EXPECT_EQ(report.entries[0].problems[0].code, EMFILE);
}

TEST_F(FreeSpaceTest, SecondRequestWhileFillingIsTurnedAwayNamingTheRunningVolume) {
    TempDir other;
    test::ScopedTmpfs vol2(other.path(), 1 << 20);
    ASSERT_TRUE(vol2.mounted());
    h.volumes.volumes.push_back({"Other", vol2.path()});
    std::vector<std::string> second{"Other", "/never/reached"};
    // When the first fill announces itself, a second list on another thread asks for a fill.
    auto reg = ObserverRegistration(
        h.notifications, h.notifications.addObserver(kFreespaceNotification, [&](const Notification& n) {
            if (!n.object || *n.object != vol->path()) return;
            std::thread t([&] { h.engine.shredDroppedFile(second); });
            t.join();
        }));
    std::vector<std::string> first{"Scratch"};
    h.engine.shredDroppedFile(first);

    EXPECT_TRUE(first.empty());
    EXPECT_EQ(second.size(), 2u) << "the busy list stops where it is";
    ASSERT_EQ(h.alerts.kinds(), std::vector<Question::Kind>{Question::Kind::FillInProgress});
    EXPECT_EQ(h.alerts.shown[0].subject, "Scratch");
    EXPECT_FALSE(test::exists(vol2.path() + "/Korvane X FreeSpace"));
}

// Another program (the windows beside the command line) filling the same volume holds the fill
// folder's lock: this run is turned away and touches none of its files.
TEST_F(FreeSpaceTest, FillOfTheSameVolumeByAnotherProgramIsTurnedAway) {
    ::mkdir(fillFolder().c_str(), 0700);
    test::writeFile(fillFolder() + "/FreeSpace.0", "theirs");
    const int theirs = ::open(fillFolder().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(::flock(theirs, LOCK_EX | LOCK_NB), 0);
    std::vector<std::string> list{"Scratch", "/never/reached"};
    h.engine.shredDroppedFile(list);
    ::close(theirs);

    EXPECT_EQ(list.size(), 2u) << "the busy list stops where it is";
    ASSERT_EQ(h.alerts.kinds(), std::vector<Question::Kind>{Question::Kind::FillInProgress});
    EXPECT_EQ(h.alerts.shown[0].subject, "Scratch");
    EXPECT_EQ(test::readFile(fillFolder() + "/FreeSpace.0"), "theirs");
    EXPECT_FALSE(h.engine.freeSpaceVolume().has_value());

    // Once the other fill is over, the volume can be filled again.
    h.alerts.shown.clear();
    list = {"Scratch"};
    h.engine.shredDroppedFile(list);
    EXPECT_TRUE(h.alerts.shown.empty());
    EXPECT_FALSE(test::exists(fillFolder()));
}

TEST_F(FreeSpaceTest, PlantedLinkInPlaceOfTheFillFolderIsNotFollowed) {
    TempDir elsewhere;
    ASSERT_EQ(::symlink(elsewhere.path().c_str(), fillFolder().c_str()), 0);
    std::vector<std::string> list{"Scratch"};
    h.engine.shredDroppedFile(list);
    EXPECT_EQ(h.alerts.kinds(), std::vector<Question::Kind>{Question::Kind::NoAccessForFill});
    EXPECT_TRUE(subpathsAtPath(elsewhere.path()).empty());
}

// A user's folder that happens to carry the fill folder's name is shredded, not filled.
TEST_F(FreeSpaceTest, UserFolderNamedLikeTheFillFolderIsOnlyShredded) {
    h.set(SettingKey::ConfirmFolders, 0);
    const std::string item = vol->path() + "/stuff";
    ::mkdir(item.c_str(), 0700);
    ::mkdir((item + "/Korvane X FreeSpace").c_str(), 0700);
    test::writeFile(item + "/Korvane X FreeSpace/f", "x");
    std::vector<std::string> list{item};
    h.engine.shredDroppedFile(list);
    EXPECT_FALSE(test::exists(item));
    for (const auto& l : h.logLines.lines()) EXPECT_EQ(l.find("FreeSpace."), std::string::npos) << l;
}

// A fill file that cannot even be created (no inodes left) ends the fill with the usual clean-up.
TEST_F(FreeSpaceTest, FillFileThatCannotBeCreatedEndsTheFill) {
    TempDir other;
    test::ScopedTmpfs tiny(other.path(), 8 << 20, "nr_inodes=3");
    ASSERT_TRUE(tiny.mounted()) << tiny.error();
    h.volumes.volumes.push_back({"Tiny", tiny.path()});
    std::vector<std::string> list{"Tiny"};
    h.engine.shredDroppedFile(list);
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(test::exists(tiny.path() + "/Korvane X FreeSpace"));
    EXPECT_EQ(h.logLines.lines().back(), "Freespace shredding end for: Tiny");
}

// Writes refused at once while the volume still reports free space (a quota, a server; here the
// process's file-size limit) must not make fill files without end.
TEST_F(FreeSpaceTest, VolumeRefusingEveryWriteEndsTheFill) {
    struct sigaction ignore {
    }, old{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &old);
    rlimit limit{}, saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    limit = saved;
    limit.rlim_cur = 0;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::vector<std::string> list{"Scratch"};
    h.engine.shredDroppedFile(list);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::sigaction(SIGXFSZ, &old, nullptr);

    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(test::exists(fillFolder()));
    const auto lines = h.logLines.lines();
    EXPECT_EQ(
        std::count_if(lines.begin(), lines.end(),
                      [](const std::string& l) { return l.rfind("File deleted successfully: ", 0) == 0; }),
        1);
}

// A disk that stops taking writes under the fill: the fill files' writes land in the page cache
// and their flushes fail. The fill ends at the first such file and says that the free space was
// not overwritten, with the system's reason, rather than filling memory "successfully".
TEST(FreeSpaceOnAFailingDisk, EndsAtTheFirstRefusedFlushAndSaysSo) {
    TempDir dir;
    test::Ext4OnFailingDisk disk(dir.path(), 64LL << 20, "failing");
    KORVANE_REQUIRE_VOLUME(disk);
    test::EngineHarness h;
    h.volumes.volumes = {{"Failing", disk.volume().path()}};
    h.set(SettingKey::NumberOfWrites, 2);
    h.set(SettingKey::OverwritePattern, 3);
    h.set(SettingKey::ActivityLog, 1);
    ASSERT_EQ(disk.failWrites(), "");

    std::vector<std::string> list{"Failing"};
    const RunReport report = h.engine.shredDroppedFile(list);

    ASSERT_EQ(report.entries.size(), 1u);
    EXPECT_EQ(report.entries[0].result, EntryResult::Incomplete);
    ASSERT_FALSE(report.entries[0].problems.empty());
    EXPECT_EQ(report.entries[0].problems[0].what, "free space not overwritten");
    EXPECT_EQ(report.entries[0].problems[0].code, EIO);
    const auto lines = h.logLines.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) {
                                return l.rfind("File shredded successfully: ", 0) == 0 &&
                                       l.find("/FreeSpace.") != std::string::npos;
                            }),
              1);
}

// ---- the blocks a file system keeps for its administrator ----

struct ReserveCase {
    const char* name;
    bool mayUseReserve;
};

class Reserve : public ::testing::TestWithParam<ReserveCase> {};

// A process that may write the reserved blocks fills them too; one that may not says how much
// it left, in the log, in the run's report and in the label the run ends with.
TEST_P(Reserve, IsFilledWhenAllowedAndOtherwiseReported) {
    KORVANE_REQUIRE_ROOT();
    TempDir dir;
    test::TestVolume vol(dir.path(), {.bytes = 64 << 20});
    KORVANE_REQUIRE_VOLUME(vol);
    test::EngineHarness h;
    h.volumes.volumes = {{"Disk", vol.path()}};
    h.set(SettingKey::NumberOfWrites, 2);
    h.set(SettingKey::OverwritePattern, 3);
    h.set(SettingKey::ActivityLog, 1);
    h.engine.setReservedBlocksTest([&] { return GetParam().mayUseReserve; });
    struct statvfs before {};
    ASSERT_EQ(::statvfs(vol.path().c_str(), &before), 0);
    const auto reserve = static_cast<std::int64_t>(before.f_bfree - before.f_bavail) *
                         static_cast<std::int64_t>(before.f_frsize);
    ASSERT_GT(reserve, 1 << 20);
    std::int64_t lowestAllFree = std::numeric_limits<std::int64_t>::max();
    h.display.onFields = [&](const DisplayFields&) {
        struct statvfs now {};
        ::statvfs(vol.path().c_str(), &now);
        lowestAllFree = std::min(lowestAllFree, static_cast<std::int64_t>(now.f_bfree * now.f_frsize));
    };

    std::vector<std::string> list{"Disk"};
    const RunReport report = h.engine.shredDroppedFile(list);

    ASSERT_EQ(report.entries.size(), 1u);
    const std::vector<ShredProblem>& problems = report.entries[0].problems;
    const auto lines = h.logLines.lines();
    const Activity last = h.display.activities.empty() ? Activity() : h.display.activities.back();
    if (GetParam().mayUseReserve) {
        EXPECT_LT(lowestAllFree, reserve / 2) << "the fill went on into the reserve";
        EXPECT_TRUE(problems.empty());
        EXPECT_EQ(report.entries[0].result, EntryResult::Destroyed);
        EXPECT_TRUE(last.left.empty());
    } else {
        // The process is root all the same: only the run past the target's end reaches into it.
        EXPECT_GE(lowestAllFree, reserve - 2 * 131072) << "the fill kept out of the reserve";
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems[0].what, kReserveNotOverwritten);
        const std::string& sentence = problems[0].reason;
        EXPECT_EQ(sentence.rfind("Disk: ", 0), 0u) << sentence;
        EXPECT_NE(
            sentence.find(" MB reserved for the system administrator were not overwritten; shred the free "
                          "space as root to reach them"),
            std::string::npos)
            << sentence;
        EXPECT_EQ(report.entries[0].result, EntryResult::Incomplete);
        // The progress area says it when the run ends.
        EXPECT_EQ(last.kind, Activity::Kind::Ended);
        ASSERT_EQ(last.left.size(), 1u);
        EXPECT_EQ(last.left[0].kind, LeftUndone::Kind::ReserveNotOverwritten);
        EXPECT_EQ(last.left[0].volumes, std::vector<std::string>{"Disk"});
        EXPECT_EQ(sentence,
                  "Disk: " + byteCountText(last.left[0].bytes) +
                      " reserved for the system administrator were not overwritten; shred the free space "
                      "as root to reach them");
        const auto end = std::find(lines.begin(), lines.end(), "Freespace shredding end for: Disk");
        ASSERT_NE(end, lines.end());
        ASSERT_NE(end + 1, lines.end());
        EXPECT_EQ(*(end + 1), sentence);
    }
    EXPECT_FALSE(test::exists(vol.path() + "/Korvane X FreeSpace"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Reserve, ::testing::Values(ReserveCase{"Administrator", true}, ReserveCase{"OrdinaryUser", false}),
    [](const ::testing::TestParamInfo<ReserveCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace korvane
