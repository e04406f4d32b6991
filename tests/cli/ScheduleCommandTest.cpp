// SPDX-License-Identifier: GPL-3.0-or-later
// korvane schedule, run as a user or a systemd timer runs it, on real loop-mounted volumes.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <regex>

#include "KorvaneProcess.h"
#include "support/ScopedTmpfs.h"
#include "support/TempDir.h"
#include "support/TestVolume.h"

namespace korvane::test {
namespace {

// Named after the test's own folder, so that no volume of another test run on the machine
// has the name the schedule chooses.
std::string uniqueName(const TempDir& dir) { return "sched-" + dir.path().substr(dir.path().rfind('/') + 1); }

std::string lastRunIn(const std::string& ini) {
    std::smatch m;
    return std::regex_search(ini, m, std::regex("D_LastTime=([^\\n]*)\\n")) ? m[1].str() : "";
}

class ScheduleCommand : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(setSetting(home, "ActivityLog", "yes"));
        // A run that asked would be answered by the default, "No", with standard input /dev/null.
        ASSERT_TRUE(setSetting(home, "ConfirmFreespace", "yes"));
    }
    KorvaneHome home;
    TempDir work;
};

TEST_F(ScheduleCommand, FirstStartCreatesTheRecordAndShowsTheHint) {
    const Finished r = runKorvane(home, {"schedule"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Next run:        Select a disk to enable freespace shredding\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Last run:        Never\n"), std::string::npos) << r.out;
    const std::string ini = readFile(home.settingsFile());
    for (const char* line :
         {"[freespaceScheduleDict]\n", "D_AMPM=0\n", "D_Day=0\n", "D_Disk=0\n", "D_Hour=0\n",
          "D_Interval=0\n", "D_LastTime=Never\n", "D_NextTime=0\n", "D_SpecificDisks\\size=0\n"})
        EXPECT_NE(ini.find(line), std::string::npos) << line << ini;
}

struct SetCase {
    std::vector<std::string> args;
    int exitCode;
    std::vector<std::string> shown;  // lines of the schedule shown afterwards
};

TEST_F(ScheduleCommand, SetChangesWhatTheScheduleShows) {
    const SetCase cases[] = {
        {{"set", "--interval", "weekly", "--day", "sat", "--hour", "10pm", "--disks", "others"},
         0,
         {"Interval:        weekly", "Day:             Saturday",
          "Hour:            22:00 (weekly and monthly runs start an hour later, at 23:00)",
          "Volumes:         others: every mounted volume but the startup volume, network and optical ones "
          "left out"}},
        // The day follows the interval as the panel's day list does.
        {{"set", "--interval=monthly"}, 0, {"Day:             the 1st"}},
        {{"set", "--day", "28th", "--hour", "midnight"},
         0,
         {"Day:             the 28th",
          "Hour:            24:00 (midnight; weekly and monthly runs start an hour later, at 01:00 the next "
          "day)"}},
        {{"set", "--interval", "weekly"}, 0, {"Day:             Sunday"}},
        {{"set", "--disks", "none"}, 0, {"Next run:        Select a disk to enable freespace shredding"}},
        // Refused, and nothing changes.
        {{"set", "--day", "15th"}, 2, {"Day:             Sunday"}},
        {{"set", "--interval", "daily", "--day", "monday"}, 2, {"Interval:        weekly"}},
        {{"set", "--hour", "25"}, 2, {}},
        {{"set", "--add", "/no/such/volume"}, 2, {"Chosen volumes:  none"}},
        {{"set", "--remove", "Nothing"}, 2, {}},
        {{"set", "--hour"}, 2, {}},
        {{"set"}, 2, {}},
        {{"set", "--yes"}, 2, {}},
        {{"sett"}, 2, {}},
    };
    for (const SetCase& c : cases) {
        std::vector<std::string> args{"schedule"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Finished r = runKorvane(home, args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.back() << "\n" << r.err;
        const std::string shown = runKorvane(home, {"schedule", "show"}).out;
        for (const std::string& line : c.shown)
            EXPECT_NE(shown.find(line + "\n"), std::string::npos) << line << "\n" << shown;
    }
}

TEST_F(ScheduleCommand, NothingScheduledRunsNothingAndRecordsNothing) {
    const Finished r = runKorvane(home, {"schedule", "run"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("nothing is scheduled: Select a disk to enable freespace shredding"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(lastRunIn(readFile(home.settingsFile())), "Never");
}

TEST_F(ScheduleCommand, RunFillsTheChosenVolumeWithoutAskingAndRecordsTheEnd) {
    KORVANE_REQUIRE_ROOT();
    const std::string name = uniqueName(work);
    TestVolume volume(work.path(), {.bytes = 16 << 20, .name = name});
    KORVANE_REQUIRE_VOLUME(volume);
    ASSERT_EQ(runKorvane(home, {"schedule", "set", "--add", volume.path()}).exitCode, 0);
    EXPECT_NE(runKorvane(home, {"schedule"}).out.find("Chosen volumes:  " + name + "\n"), std::string::npos);
    const long long freeBefore = freeBytes(volume.path());

    const Finished r = runKorvane(home, {"schedule", "run"});

    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Free space shredded: " + name + "\n"), std::string::npos) << r.out;
    EXPECT_EQ(folderEntries(volume.path()), std::vector<std::string>{"lost+found"});
    EXPECT_EQ(freeBytes(volume.path()), freeBefore);
    const std::string log = readFile(home.logFile());
    EXPECT_NE(log.find(" Freespace shredding begin for: " + name + "\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" Freespace shredding end for: " + name + "\r\n"), std::string::npos) << log;
    const std::string last = lastRunIn(readFile(home.settingsFile()));
    EXPECT_TRUE(std::regex_match(last, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d [+-]\d{4})"))) << last;
    EXPECT_NE(r.out.find("Last run:        " + last + "\n"), std::string::npos) << r.out;
}

TEST_F(ScheduleCommand, AChosenVolumeNotMountedIsSkippedAndSaid) {
    KORVANE_REQUIRE_ROOT();
    const std::string name = uniqueName(work);
    {
        TestVolume volume(work.path(), {.bytes = 16 << 20, .name = name});
        KORVANE_REQUIRE_VOLUME(volume);
        ASSERT_EQ(runKorvane(home, {"schedule", "set", "--add", name}).exitCode, 0);
    }
    EXPECT_NE(runKorvane(home, {"schedule"}).out.find("Chosen volumes:  " + name + " (not mounted)\n"),
              std::string::npos);

    const Finished r = runKorvane(home, {"schedule", "run"});

    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("not mounted, skipped: " + name), std::string::npos) << r.err;
    EXPECT_NE(lastRunIn(readFile(home.settingsFile())), "Never") << "the run still records its end";
    EXPECT_EQ(runKorvane(home, {"schedule", "set", "--remove", name}).exitCode, 0)
        << "dropped while unmounted";
}

// The windows filling the same volume hold the fill folder's lock: the run leaves it alone.
TEST_F(ScheduleCommand, RunLeavesAVolumeAnotherFillHolds) {
    KORVANE_REQUIRE_ROOT();
    const std::string name = uniqueName(work);
    TestVolume volume(work.path(), {.bytes = 16 << 20, .name = name});
    KORVANE_REQUIRE_VOLUME(volume);
    ASSERT_EQ(runKorvane(home, {"schedule", "set", "--add", name}).exitCode, 0);
    const std::string fill = volume.path() + "/Korvane X FreeSpace";
    ASSERT_EQ(::mkdir(fill.c_str(), 0700), 0);
    writeFile(fill + "/FreeSpace.0", "theirs");
    const int theirs = ::open(fill.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(::flock(theirs, LOCK_EX | LOCK_NB), 0);

    const Finished r = runKorvane(home, {"schedule", "run"});
    ::close(theirs);

    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("free space not shredded: " + name + ": another free-space fill is under way"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(readFile(fill + "/FreeSpace.0"), "theirs");
    EXPECT_NE(lastRunIn(readFile(home.settingsFile())), "Never");
}

// Ctrl-C (or the SIGTERM of a stopping systemd timer) cancels the fill as the windows' cancel
// button does, records the run's end, and then ends korvane by the signal.
TEST_F(ScheduleCommand, AnInterruptCancelsTheFillAndStillRecordsTheEnd) {
    KORVANE_REQUIRE_ROOT();
    const std::string name = uniqueName(work);
    // Filling all of it would take minutes at 16 passes a chunk: only a cancelled fill ends
    // within the wait below. The image is sparse.
    TestVolume volume(work.path(), {.bytes = 1LL << 30, .name = name});
    KORVANE_REQUIRE_VOLUME(volume);
    ASSERT_TRUE(setSetting(home, "NumberOfWrites", "16"));
    ASSERT_EQ(runKorvane(home, {"schedule", "set", "--add", name}).exitCode, 0);
    const std::string fill = volume.path() + "/Korvane X FreeSpace/FreeSpace.0";
    const long long freeBefore = freeBytes(volume.path());

    KorvaneProcess p(home, {"schedule", "run"});
    ASSERT_TRUE(eventually([&] {
        struct stat st {};
        return ::lstat(fill.c_str(), &st) == 0 && st.st_size > 0;
    }));
    p.signal(SIGTERM);
    const Finished r = p.wait(std::chrono::seconds(120));

    EXPECT_EQ(r.signal, SIGTERM) << r.err;
    EXPECT_EQ(folderEntries(volume.path()), std::vector<std::string>{"lost+found"});
    EXPECT_EQ(freeBytes(volume.path()), freeBefore);
    EXPECT_NE(r.err.find("cancelling the free-space fill"), std::string::npos) << r.err;
    EXPECT_NE(lastRunIn(readFile(home.settingsFile())), "Never");
}

}  // namespace
}  // namespace korvane::test
