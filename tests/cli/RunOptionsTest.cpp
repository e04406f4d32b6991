// SPDX-License-Identifier: GPL-3.0-or-later
// The options of a run for scripts: settings for one run, a dry run, quiet and verbose output.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include "KorvaneProcess.h"
#include "cli/ProgressText.h"
#include "support/ScopedTmpfs.h"
#include "support/TempDir.h"
#include "support/TestVolume.h"

namespace korvane::test {
namespace {

using cli::displayColumns;

class RunOptions : public ::testing::Test {
protected:
    KorvaneHome home;
    TempDir work;
};

// "Three passes, this run only": the run uses them, the settings file the windows share never
// hears of them.
TEST_F(RunOptions, SettingsForOneRunAreUsedAndNeverStored) {
    ASSERT_TRUE(setSetting(home, "NSA", "no"));
    const std::string before = readFile(home.settingsFile());
    writeFile(work / "a.txt", "1");

    const Finished r = runKorvane(home, {"shred", "--yes", "--set", "ActivityLog=yes",
                                         "--set=OverwritePattern=3", "--passes", "3", work / "a.txt"});

    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(exists(work / "a.txt"));
    EXPECT_NE(
        readFile(home.logFile()).find(" Settings: Number of writes: 3, Write Pattern: Zeros (0x0000) \r\n"),
        std::string::npos)
        << readFile(home.logFile());
    EXPECT_EQ(readFile(home.settingsFile()), before);
}

TEST_F(RunOptions, AWrongSettingForTheRunTouchesNothing) {
    writeFile(work / "a.txt", "1");
    for (const auto& args : std::vector<std::vector<std::string>>{{"--passes", "12"},
                                                                  {"--set", "Bogus=1"},
                                                                  {"--set", "NumberOfWrites=99"},
                                                                  {"--set", "NSA=maybe"}}) {
        std::vector<std::string> line{"shred", "--yes"};
        line.insert(line.end(), args.begin(), args.end());
        line.push_back(work / "a.txt");
        const Finished r = runKorvane(home, line);
        EXPECT_EQ(r.exitCode, 2) << args[1] << "\n" << r.err;
    }
    EXPECT_EQ(readFile(work / "a.txt"), "1");
    EXPECT_NE(runKorvane(home, {"shred", "--passes", "12", work / "a.txt"})
                  .err.find("'--passes' takes one of 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 20, 25, 30, 35"),
              std::string::npos);
}

TEST_F(RunOptions, ADryRunSaysWhatWouldGoAndTouchesNothing) {
    ASSERT_TRUE(setSetting(home, "ActivityLog", "yes"));
    ASSERT_EQ(::mkdir((work / "d").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((work / "d/sub").c_str(), 0755), 0);
    makeFileOfSize(work / "d/sub/big", 1 << 20);
    writeFile(work / "d/small", "x");
    ASSERT_EQ(::symlink("/etc/passwd", (work / "d/link").c_str()), 0);

    const Finished r = runKorvane(home, {"shred", "--yes", "-n", work / "d"});

    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The link counts as a file of no size: what it points to is not the item's.
    EXPECT_EQ(r.out, work / "d" + ": 2 folders, 3 files, 1.00 MiB\n");
    EXPECT_EQ(folderEntries(work / "d"), (std::vector<std::string>{"link", "small", "sub"}));
    EXPECT_EQ(readFile(work / "d/small"), "x");
    EXPECT_FALSE(exists(home.logFile()));
}

TEST_F(RunOptions, QuietSaysNothingWhenAllGoesWell) {
    writeFile(work / "a.txt", "1");
    const Finished r = runKorvane(home, {"shred", "--yes", "-q", work / "a.txt"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(exists(work / "a.txt"));
}

TEST_F(RunOptions, VerboseNamesEachItemAndEndsWithASummary) {
    writeFile(work / "a.txt", "1");
    writeFile(work / "b.txt", "2");
    const Finished r =
        runKorvane(home, {"shred", "--yes", "-v", work / "a.txt", work / "b.txt", work / "b.txt"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("korvane: shredding " + work / "a.txt\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("korvane: shredding " + work / "b.txt\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("korvane: 2 of 2 items destroyed (8.00 KiB) in "), std::string::npos) << r.err;
}

// Two volumes of one display name: nobody guesses which one is meant.
TEST_F(RunOptions, AVolumeNameThatTwoVolumesShareIsAmbiguous) {
    KORVANE_REQUIRE_ROOT();
    TempDir other;
    TestVolume first(work.path(), {.bytes = 16 << 20, .name = "twin"});
    TestVolume second(other.path(), {.bytes = 16 << 20, .name = "twin"});
    KORVANE_REQUIRE_VOLUME(first);
    KORVANE_REQUIRE_VOLUME(second);

    const Finished r = runKorvane(home, {"freespace", "--yes", "twin"});

    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("twin is the name of 2 volumes; give the mount point of the one you mean:"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("\n  " + first.path()), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\n  " + second.path()), std::string::npos) << r.err;
    EXPECT_EQ(folderEntries(first.path()), (std::vector<std::string>{"lost+found"}));
}

// At 40 columns the status line keeps the item's name and its figures whole: the name is cut in
// its middle, a figure never.
TEST_F(RunOptions, ProgressFitsANarrowTerminalWithEveryFigureWhole) {
    home.terminalColumns = 40;
    ASSERT_EQ(::mkdir((work / "holiday-photos-2026").c_str(), 0755), 0);
    for (int i = 0; i < 200; ++i)
        makeFileOfSize(work / ("holiday-photos-2026/" + std::to_string(i)), 8 << 10);

    KorvaneProcess p(home, {"shred", "--yes", "--passes", "3", "holiday-photos-2026"}, Input::Terminal,
                     work.path());
    const Finished r = p.wait();

    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::size_t statusLines = 0;
    for (std::size_t at = r.err.find('\r'); at != std::string::npos; at = r.err.find('\r', at + 1)) {
        const std::size_t end = r.err.find("\x1b[K", at);
        const std::string status = r.err.substr(at + 1, end == std::string::npos ? end : end - at - 1);
        // The terminal ends each line with "\r\n" too: only a line redrawn in place counts.
        if (status.find('%') == std::string::npos || status.find('\n') != std::string::npos) continue;
        ++statusLines;
        EXPECT_LE(displayColumns(status), 40u) << status;
        // Before the first item the items are measured: no name yet.
        if (status.rfind("measuring", 0) != 0) {
            EXPECT_EQ(status.rfind("hol", 0), 0u) << status;
        }
        EXPECT_TRUE(std::regex_search(status, std::regex("  [0-9]+\\.[0-9]%(  |$)"))) << status;
        if (status.find("left") != std::string::npos) {
            EXPECT_TRUE(std::regex_search(status, std::regex("  ([0-9]+:)?[0-9]+:[0-9]{2} left$"))) << status;
        }
    }
    EXPECT_GT(statusLines, 0u) << r.err;
}

}  // namespace
}  // namespace korvane::test
