// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "platform/FileOperations.h"
#include "platform/Paths.h"
#include "run/RunDriver.h"
#include "run/ShreddingEngine.h"
#include "support/EngineFakes.h"
#include "support/ParamNames.h"
#include "support/TempDir.h"

namespace korvane {
namespace {

using test::TempDir;

class RunDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        h.set(SettingKey::NumberOfWrites, 2);  // one pass of zeros keeps runs quick
        h.set(SettingKey::OverwritePattern, 3);
    }
    std::string file(const std::string& name, const std::string& content = "data") {
        test::writeFile(dir / name, content);
        return dir / name;
    }
    std::string folder(const std::string& name) {
        ::mkdir((dir / name).c_str(), 0700);
        test::writeFile(dir / name + "/inside", "x");
        return dir / name;
    }
    std::size_t entriesLeft() const { return subpathsAtPath(dir.path()).size(); }
    std::vector<std::string> linesStartingWith(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const auto& l : h.logLines.lines())
            if (l.rfind(prefix, 0) == 0) out.push_back(l);
        return out;
    }

    test::EngineHarness h;
    test::NotificationLog notes{h.notifications, {kLoggerOpenNotification, kLoggerCloseNotification}};
    TempDir dir;
};

TEST_F(RunDriverTest, ListOfFilesAndFoldersIsShreddedInOrderAndLogged) {
    h.set(SettingKey::ConfirmFiles, 0);
    h.set(SettingKey::ConfirmFolders, 0);
    std::vector<std::string> list{file("a.txt"), folder("D"), file("b.txt")};
    h.engine.shredDroppedFile(list);

    EXPECT_TRUE(list.empty());
    EXPECT_EQ(entriesLeft(), 0u);
    EXPECT_TRUE(h.alerts.shown.empty());
    EXPECT_EQ(notes.seen(), (std::vector<std::string>{kLoggerOpenNotification, kLoggerCloseNotification}));
    const auto lines = h.logLines.lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Settings: Number of writes: 1, Write Pattern: Zeros (0x0000) ");
    EXPECT_EQ(lines[1].rfind("Government Standards: No Standards ", 0), 0u);
    const auto items = linesStartingWith("Shredding Item: ");
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(linesStartingWith("File name shredding begin").size(), 3u);
    // The end state: bar 0, zeros, empty label, counters cleared, checkbox cleared.
    ASSERT_FALSE(h.display.fields.empty());
    EXPECT_EQ(h.display.fields.back().percent, "00.00%");
    EXPECT_EQ(h.display.fields.back().total, "0");
    EXPECT_EQ(h.display.activities.back(), Activity(Activity::Kind::Ended));
    EXPECT_EQ(h.display.yesToAll.back(), false);
}

TEST_F(RunDriverTest, YesToAllAnswersEveryLaterItemAndIsClearedAtTheEnd) {
    std::vector<std::string> list{file("a"), file("b"), file("c")};
    h.alerts.answers = {Answer::YesToAll};
    h.engine.shredDroppedFile(list);
    EXPECT_EQ(h.alerts.kinds(), std::vector<Question::Kind>{Question::Kind::ConfirmItem});
    EXPECT_EQ(h.alerts.shown[0].subject, dir / "a");
    EXPECT_EQ(entriesLeft(), 0u);
    EXPECT_FALSE(h.engine.yesToAll());
    EXPECT_EQ(h.display.yesToAll.back(), false);
}

// "Yes to all" belongs to the run that was given it: a run started while another works is asked
// itself, and its end does not take the answer back from the first.
TEST_F(RunDriverTest, YesToAllIsEachRunsOwn) {
    h.set(SettingKey::ConfirmFiles, 1);
    const std::string b1 = file("b1");
    std::atomic<bool> started{false};
    // Looked up by a run once it has shredded an item's names, on the run's own thread: when
    // run A has done so for its first file (answered "Yes to all"), run B goes from start to end.
    h.engine.setJournalLookup([&](const std::string&) -> Result<JournalFacts> {
        if (!started.exchange(true)) {
            h.engine.HandleThread({b1});
            h.engine.waitForWorkers();
        }
        return JournalFacts{};
    });
    std::vector<std::string> a{file("a1", std::string(1000, 'a')), file("a2"), file("a3")};
    h.alerts.answers = {Answer::YesToAll, Answer::Yes};
    h.engine.shredDroppedFile(a);

    ASSERT_EQ(h.alerts.shown.size(), 2u) << "A once, B once; A's later items go unasked";
    EXPECT_EQ(h.alerts.shown[0].subject, dir / "a1");
    EXPECT_EQ(h.alerts.shown[1].subject, b1);
    EXPECT_EQ(entriesLeft(), 0u);
    EXPECT_FALSE(h.engine.yesToAll());
}

// The check box answers for the runs under way and the next run to start, not for the one after.
TEST_F(RunDriverTest, TheCheckBoxAnswersTheNextRunOnly) {
    h.set(SettingKey::ConfirmFiles, 1);
    h.engine.toggleYesToAll(true);
    EXPECT_TRUE(h.engine.yesToAll());
    std::vector<std::string> first{file("f1"), file("f2")};
    h.engine.shredDroppedFile(first);
    EXPECT_TRUE(h.alerts.shown.empty());
    EXPECT_EQ(h.display.yesToAll.back(), false);
    std::vector<std::string> second{file("f3")};
    h.alerts.answers = {Answer::Yes};
    h.engine.shredDroppedFile(second);
    EXPECT_EQ(h.alerts.shown.size(), 1u);
    EXPECT_EQ(entriesLeft(), 0u);
}

TEST_F(RunDriverTest, NoLeavesTheItemUntouchedAndWritesNoNameLines) {
    const std::string keep = file("keep", "precious");
    const std::string go = file("go");
    std::vector<std::string> list{keep, go};
    h.alerts.answers = {Answer::No, Answer::Yes};
    h.engine.shredDroppedFile(list);
    EXPECT_EQ(test::readFile(keep), "precious");
    EXPECT_FALSE(test::exists(go));
    EXPECT_EQ(linesStartingWith("File name shredding begin").size(), 1u);
    EXPECT_EQ(h.alerts.shown[1].subject, go);
}

// Once one item needed confirming, every later item of the run is confirmed; an item passed
// without asking clears a ticked yes-to-all box.
TEST_F(RunDriverTest, ConfirmationFlagStaysSetForTheRestOfTheRun) {
    h.set(SettingKey::ConfirmFiles, 0);
    h.set(SettingKey::ConfirmFolders, 1);
    {
        std::vector<std::string> list{folder("F1"), file("f1")};
        h.alerts.answers = {Answer::Yes, Answer::Yes};
        h.engine.shredDroppedFile(list);
        EXPECT_EQ(h.alerts.shown.size(), 2u);
    }
    h.alerts.shown.clear();
    {
        h.engine.toggleYesToAll(true);
        std::vector<std::string> list{file("f2"), folder("F2")};
        h.alerts.answers = {Answer::Yes};
        h.engine.shredDroppedFile(list);
        ASSERT_EQ(h.alerts.shown.size(), 1u) << "the file goes unasked, the folder is asked";
        EXPECT_EQ(h.alerts.shown[0].subject, dir / "F2");
    }
    EXPECT_EQ(entriesLeft(), 0u);
}

TEST_F(RunDriverTest, SolidStateItemsAreConfirmedWithTheWarning) {
    h.set(SettingKey::ConfirmFiles, 0);
    h.engine.setSolidStateTest([](const std::string&) { return true; });
    std::vector<std::string> list{file("ssd")};
    h.alerts.answers = {Answer::Yes};
    h.engine.shredDroppedFile(list);
    ASSERT_EQ(h.alerts.shown.size(), 1u);
    EXPECT_TRUE(h.alerts.shown[0].solidState);
    EXPECT_FALSE(h.alerts.shown[0].copyOnWrite);
}

// A copy-on-write file system keeps the old blocks as a solid-state disk does; the question says
// which of the two hold, and the solid-state setting governs both.
TEST_F(RunDriverTest, CopyOnWriteItemsAreConfirmedWithTheirOwnWarning) {
    h.set(SettingKey::ConfirmFiles, 0);
    h.engine.setCopyOnWriteTest([](const std::string&) { return std::optional<std::string>("btrfs"); });
    {
        std::vector<std::string> list{file("cow")};
        h.alerts.answers = {Answer::Yes};
        h.engine.shredDroppedFile(list);
        ASSERT_EQ(h.alerts.shown.size(), 1u);
        EXPECT_FALSE(h.alerts.shown[0].solidState);
        EXPECT_EQ(h.alerts.shown[0].copyOnWrite, "btrfs");
    }
    h.alerts.shown.clear();
    h.engine.setSolidStateTest([](const std::string&) { return true; });
    {
        std::vector<std::string> list{file("both")};
        h.alerts.answers = {Answer::Yes};
        h.engine.shredDroppedFile(list);
        ASSERT_EQ(h.alerts.shown.size(), 1u);
        EXPECT_TRUE(h.alerts.shown[0].solidState);
        EXPECT_EQ(h.alerts.shown[0].copyOnWrite, "btrfs");
    }
    h.alerts.shown.clear();
    h.set(SettingKey::ConfirmSSD, 0);
    std::vector<std::string> list{file("unasked")};
    h.engine.shredDroppedFile(list);
    EXPECT_TRUE(h.alerts.shown.empty()) << "the solid-state setting governs both";
    EXPECT_EQ(entriesLeft(), 0u);
}

// Asked while an item is under way, the run finishes that item, touches nothing after it, and
// ends its log as a quit does.
TEST_F(RunDriverTest, AStopRequestEndsTheRunAfterTheItemUnderWay) {
    h.set(SettingKey::ConfirmFiles, 1);
    const std::string a = file("a"), b = file("b", "kept");
    std::vector<std::string> list{a, b};
    h.alerts.answers = {Answer::Yes, Answer::Yes};
    h.alerts.onAlert = [&](const Question&) { h.engine.requestStopAfterItem(); };
    const RunReport report = h.engine.shredDroppedFile(list);

    EXPECT_FALSE(test::exists(a));
    EXPECT_EQ(test::readFile(b), "kept");
    EXPECT_EQ(list, (std::vector<std::string>{b}));
    EXPECT_EQ(h.alerts.shown.size(), 1u) << "the next item is not even asked for";
    ASSERT_EQ(report.entries.size(), 2u);
    EXPECT_EQ(report.entries[0].result, EntryResult::Destroyed);
    EXPECT_EQ(report.entries[1].result, EntryResult::NotReached);
    const auto lines = h.logLines.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), kQuitInterruptedShreddingLine);
    EXPECT_EQ(notes.seen(), (std::vector<std::string>{kLoggerOpenNotification, kLoggerCloseNotification}));
}

TEST_F(RunDriverTest, ProtectedFolderStopsTheRunWithTheRestOfTheListUntouched) {
    h.set(SettingKey::ConfirmFiles, 0);
    h.set(SettingKey::ConfirmFolders, 0);
    ::mkdir((dir / "Kes Traven\u2122").c_str(), 0700);
    const std::string one = file("one"), two = file("two");
    const std::string three = dir / "Kes Traven\u2122/three";
    test::writeFile(three, "3");
    const std::string four = file("four"), five = file("five");
    std::vector<std::string> list{one, two, three, four, five};
    h.engine.shredDroppedFile(list);

    EXPECT_FALSE(test::exists(one));
    EXPECT_FALSE(test::exists(two));
    EXPECT_EQ(list, (std::vector<std::string>{three, four, five}));
    for (const auto& p : list) EXPECT_TRUE(test::exists(p)) << p;
    ASSERT_EQ(h.alerts.kinds(), std::vector<Question::Kind>{Question::Kind::ProtectedFolder});
    EXPECT_EQ(h.alerts.shown[0].subject, three);
    EXPECT_EQ(h.alerts.shown[0].rule, ProtectedRule::InProtected);
    EXPECT_EQ(h.logLines.lines().back(), "In Kestraven interrupted shredding");
    EXPECT_EQ(notes.seen().back(), kLoggerCloseNotification);
}

struct ProtectedFolderCase {
    const char* name;
    bool makeFolder;
    const char* sub;
    ProtectedRule rule;
    const char* line;
};
class ProtectedFolderRefusals : public RunDriverTest,
                                public ::testing::WithParamInterface<ProtectedFolderCase> {};

TEST_P(ProtectedFolderRefusals, RefusedWithItsOwnMessage) {
    const auto& c = GetParam();
    std::string item = dir / c.name;
    if (c.makeFolder) {
        ::mkdir(item.c_str(), 0700);
        if (*c.sub) ::mkdir((item + "/" + c.sub).c_str(), 0700);
    } else {
        test::writeFile(item, "x");
    }
    std::vector<std::string> list{item};
    h.engine.shredDroppedFile(list);
    EXPECT_EQ(list.size(), 1u);
    EXPECT_TRUE(test::exists(item));
    ASSERT_EQ(h.alerts.shown.size(), 1u);
    EXPECT_EQ(h.alerts.shown[0].rule, c.rule);
    EXPECT_EQ(h.logLines.lines().back(), c.line);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProtectedFolderRefusals,
    ::testing::Values(ProtectedFolderCase{"KESTRAVEN", false, "", ProtectedRule::IsProtected,
                                          "Is Kestraven interrupted shredding"},
                      ProtectedFolderCase{"holder", true, "kestraven", ProtectedRule::ContainsProtected,
                                          "Contains Kestraven interrupted shredding"}),
    [](const auto& row) { return korvane::test::rowName(row.index, row.param.name); });

TEST_F(RunDriverTest, VolumesGoToFreeSpaceAndAreNeverRemoved) {
    // A mounted volume path and "/Network" take the volume branch; here neither can hold a fill
    // folder (the volume's path is gone, and no fill folder is made with missing parents), so
    // each ends in "No Access" and nothing is removed or created.
    if (test::exists("/Network")) GTEST_SKIP() << "this machine has a /Network folder";
    const std::string vol = dir / "unmounted";
    h.workspace.local = {vol};
    std::vector<std::string> list{vol, "/Network"};
    h.engine.shredDroppedFile(list);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(h.alerts.kinds(), (std::vector<Question::Kind>{Question::Kind::NoAccessForFill,
                                                             Question::Kind::NoAccessForFill}));
    EXPECT_EQ(h.alerts.shown[1].subject, "/Network");
    EXPECT_EQ(linesStartingWith("No permission.  Freespace shredding skipped: ").size(), 2u);
    EXPECT_FALSE(test::exists(vol));
    EXPECT_FALSE(test::exists("/Network/Korvane X FreeSpace"));
}

TEST_F(RunDriverTest, VolumeDisplayNameIsMappedToItsFreeSpacePath) {
    const std::string vol = folder("Vol");
    h.volumes.volumes = {{"My Disk", vol}};
    h.set(SettingKey::ConfirmFreespace, 1);
    std::vector<std::string> list{"My Disk"};
    h.alerts.answers = {Answer::No};
    h.engine.shredDroppedFile(list);
    ASSERT_EQ(h.alerts.kinds(), std::vector<Question::Kind>{Question::Kind::ConfirmFreeSpace});
    EXPECT_EQ(h.alerts.shown[0].subject, "My Disk");
    EXPECT_TRUE(isRealDirectory(vol + "/Korvane X FreeSpace")) << "declined: the empty fill folder stays";
    EXPECT_TRUE(test::exists(vol + "/inside"));
}

// A file system that loses data under the move into the holding folder (a FUSE driver was seen
// emptying a moved folder) leaves nothing to overwrite: the item is not reported destroyed.
TEST_F(RunDriverTest, DataLostUnderTheRunIsNotDestroyed) {
    h.set(SettingKey::ConfirmFolders, 0);
    const std::string d = folder("D");
    test::writeFile(d + "/inside", std::string(5000, 'x'));
    // The moment the name shredding begins, the data goes (the driver has measured the item).
    const ObserverRegistration losing(
        h.notifications, h.notifications.addObserver(kLoggerLogNotification, [&](const Notification& n) {
            if (n.object == "File name shredding begin") {
                ASSERT_EQ(::truncate((d + "/inside").c_str(), 0), 0);
            }
        }));
    std::vector<std::string> list{d};
    const RunReport report = h.engine.shredDroppedFile(list);

    ASSERT_EQ(report.entries.size(), 1u);
    EXPECT_EQ(report.entries[0].result, EntryResult::Incomplete);
    ASSERT_EQ(report.entries[0].problems.size(), 1u);
    EXPECT_EQ(report.entries[0].problems[0].path, d);
    EXPECT_NE(report.entries[0].problems[0].reason.find("the file system lost data under the run: 0 of "),
              std::string::npos)
        << report.entries[0].problems[0].reason;
}

}  // namespace
}  // namespace korvane
