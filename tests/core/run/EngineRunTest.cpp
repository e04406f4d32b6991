// SPDX-License-Identifier: GPL-3.0-or-later
// Whole runs through the real engine and the real activity log: lists that mix items and
// volumes, and runs that overlap on worker threads.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <sstream>

#include "log/ActivityLog.h"
#include "platform/FileOperations.h"
#include "run/ShreddingEngine.h"
#include "support/EngineFakes.h"
#include "support/ScopedTmpfs.h"
#include "support/TempDir.h"

namespace korvane {
namespace {

using test::TempDir;

// Discards whatever the log would show, so the logger can run with no display behind it.
class NullLogView final : public LogView {
public:
    void setContent(const LogViewContent&) override {}
};

// Every line of the log file without its time stamp ("YYYY-MM-DD HH:MM:SS +ZZZZ ").
std::vector<std::string> logTexts(const std::string& file) {
    // The stamp is 10+1+8+1+5+1 = 26 characters, so each line's text starts 26 past its start and
    // stops before its CR LF.
    const std::string content = test::readFile(file);
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t end; (end = content.find("\r\n", start)) != std::string::npos; start = end + 2)
        out.push_back(content.substr(start + 26, end - start - 26));
    // start reaches the end only if the last line also ended in CR LF; trailing text without one
    // leaves start short.
    EXPECT_EQ(start, content.size()) << "every line ends in CR LF";
    return out;
}

class EngineRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        h.set(SettingKey::NumberOfWrites, 2);
        h.set(SettingKey::OverwritePattern, 3);
        // Confirmations are turned off so that no question stops the run, and the activity log is
        // switched on.
        h.set(SettingKey::ActivityLog, 1);
        h.set(SettingKey::ConfirmFiles, 0);
        h.set(SettingKey::ConfirmFolders, 0);
    }
    test::EngineHarness h;
    TempDir dir;
    TempDir state;
    NullLogView view;
    // Kept in a separate TempDir so that shredding dir cannot remove the log being checked.
    const std::string logFile = state / "Korvane X Log.txt";
    // The clock is the real time, and the last callback hands a path to the engine's quiet fork
    // shredding.
    ActivityLog logger{ActivityLogDependencies{
        *h.prefs, h.notifications, h.mainThread, view, [] { return std::time(nullptr); }, logFile,
        [this](const std::string& p) { h.engine.shredForksQuietly(p); }}};
};

TEST_F(EngineRunTest, MixedListIsWorkedThroughInOrderAndLogged) {
    // Root is needed to mount the tmpfs used as a volume.
    KORVANE_REQUIRE_ROOT();
    // An 8 MiB (8 << 20) tmpfs mounted inside dir, given to the engine as the volume "Scratch".
    test::ScopedTmpfs vol(dir.path(), 8 << 20);
    ASSERT_TRUE(vol.mounted());
    h.volumes.volumes = {{"Scratch", vol.path()}};
    // Existing content that must be gone afterwards, which shows that the log is replaced rather
    // than appended to.
    test::writeFile(logFile, "previous run\r\n");
    test::writeFile(dir / "a.txt", "a");
    ::mkdir((dir / "F").c_str(), 0700);
    test::writeFile(dir / "F/b.txt", "b");

    std::vector<std::string> list{dir / "a.txt", vol.path(), dir / "F"};
    // The run consumes the list and leaves it empty.
    h.engine.shredDroppedFile(list);
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(test::exists(dir / "a.txt"));
    EXPECT_FALSE(test::exists(dir / "F"));
    // The file that fills free space must not outlive the volume run.
    EXPECT_FALSE(test::exists(vol.path() + "/Korvane X FreeSpace"));

    const auto lines = logTexts(logFile);
    ASSERT_GE(lines.size(), 12u);
    EXPECT_EQ(lines.front(), "Log opened");
    EXPECT_EQ(lines[1], "Settings: Number of writes: 1, Write Pattern: Zeros (0x0000) ");
    EXPECT_EQ(lines[2],
              "Government Standards: No Standards , Number of writes: 0, Standards Write Pattern: N/A");
    EXPECT_EQ(lines.back(), "Log closed");
    // The items in list order: the file, then the volume, then the folder.
    auto at = [&](const std::string& prefix) {
        // Index of the first line starting with prefix (rfind at 0 tests the start), or
        // lines.size() if there is none.
        return std::find_if(lines.begin(), lines.end(),
                            [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }) -
               lines.begin();
    };
    EXPECT_LT(at("Shredding Item: "), at("Freespace shredding begin for: Scratch"));
    // base() of a reverse match points one past it, hence the final minus one to get the last
    // item's index.
    const auto lastItem =
        std::find_if(lines.rbegin(), lines.rend(),
                     [](const std::string& l) { return l.rfind("Shredding Item: ", 0) == 0; })
            .base() -
        lines.begin() - 1;
    // An item line after the free-space end shows that the folder came after the volume.
    EXPECT_GT(lastItem, at("Freespace shredding end for: Scratch"));
    EXPECT_EQ(test::readFile(logFile).find("previous run"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat(logFile.c_str(), &st), 0);
    // The log is created readable only by its owner.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A file run beside a free-space run, and two file runs, on worker threads of the one engine:
// each finishes its own list, and ThreadSanitizer sees no race.
TEST_F(EngineRunTest, OverlappingRunsKeepTheirWorkApart) {
    KORVANE_REQUIRE_ROOT();
    test::ScopedTmpfs vol(dir.path(), 16 << 20);
    ASSERT_TRUE(vol.mounted());
    h.volumes.volumes = {{"Scratch", vol.path()}};
    for (int i = 0; i < 12; ++i) test::writeFile(dir / ("f" + std::to_string(i)), std::string(5000, 'x'));
    ::mkdir((dir / "G").c_str(), 0700);
    for (int i = 0; i < 6; ++i) test::writeFile(dir / ("G/g" + std::to_string(i)), "y");

    // Each call starts a run on a worker thread. waitForWorkers blocks until all three runs end,
    // so the checks below see finished work.
    h.engine.HandleThread({vol.path()});
    h.engine.HandleThread({dir / "f0", dir / "f1", dir / "f2", dir / "f3", dir / "f4", dir / "f5"});
    h.engine.HandleThread(
        {dir / "G", dir / "f6", dir / "f7", dir / "f8", dir / "f9", dir / "f10", dir / "f11"});
    h.engine.waitForWorkers();

    EXPECT_TRUE(subpathsAtPath(dir.path()).size() <= 1u) << "only the volume's mount point is left";
    EXPECT_FALSE(test::exists(vol.path() + "/Korvane X FreeSpace"));
    // Neither a free-space volume nor a free-space file is still recorded once the runs end.
    EXPECT_FALSE(h.engine.freeSpaceVolume().has_value());
    EXPECT_FALSE(h.engine.freeSpaceFile().has_value());
    EXPECT_TRUE(h.alerts.shown.empty());
}

}  // namespace
}  // namespace korvane
