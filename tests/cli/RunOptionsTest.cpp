// SPDX-License-Identifier: GPL-3.0-or-later
// The options of a run for scripts: settings for one run, a dry run, quiet and verbose output.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "KorvaneProcess.h"
#include "support/ScopedTmpfs.h"
#include "support/TempDir.h"
#include "support/TestVolume.h"

namespace korvane::test {
namespace {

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

}  // namespace
}  // namespace korvane::test
