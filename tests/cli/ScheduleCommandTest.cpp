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

#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif
#else
constexpr bool kThreadSanitizer = false;
#endif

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
        {{"set", "--timer", "sometimes"}, 2, {}},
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
    EXPECT_NE(
        runKorvane(home, {"schedule"}).out.find("Chosen volumes:  " + name + " (" + volume.path() + ")\n"),
        std::string::npos);
    const long long freeBefore = freeBytes(volume.path());

    const Finished r = runKorvane(home, {"schedule", "run"});

    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Free space shredded: " + name + " (" + volume.path() + ")\n"), std::string::npos)
        << r.out;
    EXPECT_EQ(folderEntries(volume.path()), std::vector<std::string>{"lost+found"});
    EXPECT_EQ(freeBytes(volume.path()), freeBefore);
    const std::string log = readFile(home.logFile());
    EXPECT_NE(log.find(" Freespace shredding begin for: " + name + "\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" Freespace shredding end for: " + name + "\r\n"), std::string::npos) << log;
    const std::string last = lastRunIn(readFile(home.settingsFile()));
    EXPECT_TRUE(std::regex_match(last, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d [+-]\d{4})"))) << last;
    EXPECT_NE(r.out.find("Last run:        " + last + "\n"), std::string::npos) << r.out;
}

// A stick not plugged in is no failure: a status of its own, which the systemd timer counts as
// success, and nothing at all with -q, so that cron mails only real problems.
TEST_F(ScheduleCommand, AChosenVolumeNotMountedIsSkippedAndSaid) {
    KORVANE_REQUIRE_ROOT();
    const std::string name = uniqueName(work);
    std::string mountPoint;
    {
        TestVolume volume(work.path(), {.bytes = 16 << 20, .name = name});
        KORVANE_REQUIRE_VOLUME(volume);
        mountPoint = volume.path();
        ASSERT_EQ(runKorvane(home, {"schedule", "set", "--add", name}).exitCode, 0);
    }
    EXPECT_NE(runKorvane(home, {"schedule"}).out.find("Chosen volumes:  " + name + " (not mounted)\n"),
              std::string::npos);

    const Finished r = runKorvane(home, {"schedule", "run"});
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_NE(r.out.find("Not mounted: " + name + " (" + mountPoint + ")\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(lastRunIn(readFile(home.settingsFile())), "Never") << "the run still records its end";

    const Finished quiet = runKorvane(home, {"schedule", "run", "-q"});
    EXPECT_EQ(quiet.exitCode, 3);
    EXPECT_EQ(quiet.out + quiet.err, "");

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
    EXPECT_NE(r.out.find("Free space shredding cancelled: " + name), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Free space shredded:"), std::string::npos) << r.out;
    EXPECT_NE(lastRunIn(readFile(home.settingsFile())), "Never");
}

// Two volumes mounted at .../a/NAME and .../b/NAME, so both are called NAME: the schedule keeps
// the one chosen by its mount point and its UUID, and a run fills that one and no other.
TEST_F(ScheduleCommand, TwoVolumesOfOneNameAreToldApart) {
    KORVANE_REQUIRE_ROOT();
    const std::string name = uniqueName(work);
    ASSERT_EQ(::mkdir((work / "a").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((work / "b").c_str(), 0700), 0);
    TestVolume a(work / "a", {.bytes = 16 << 20, .name = name});
    KORVANE_REQUIRE_VOLUME(a);
    TestVolume b(work / "b", {.bytes = 16 << 20, .name = name});
    KORVANE_REQUIRE_VOLUME(b);
    // What a deleted file left on each: the fill of a volume overwrites its own, never the other's.
    std::string secret;
    for (int i = 0; i < 4096; ++i) secret += "SECRET-OF-" + name + "\n";
    for (TestVolume* v : {&a, &b}) {
        writeFile(v->path() + "/secret", secret);
        ASSERT_TRUE(v->sync());
        ASSERT_EQ(::unlink((v->path() + "/secret").c_str()), 0);
    }
    // ext4 gives freed blocks to new files only once the unlink is committed.
    ::sync();
    const std::string marker = "SECRET-OF-" + name;
    const std::size_t before = a.occurrences(marker);
    ASSERT_GT(before, 0u);
    ASSERT_TRUE(setSetting(home, "NumberOfWrites", "2"));

    const Finished byName = runKorvane(home, {"schedule", "set", "--add", name});
    EXPECT_EQ(byName.exitCode, 2);
    EXPECT_NE(byName.err.find(a.path()), std::string::npos) << byName.err;
    EXPECT_NE(byName.err.find(b.path()), std::string::npos) << byName.err;

    ASSERT_EQ(runKorvane(home, {"schedule", "set", "--add", b.path()}).exitCode, 0);
    const Finished r = runKorvane(home, {"schedule", "run"});

    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Free space shredded: " + name + " (" + b.path() + ")\n"), std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find(a.path()), std::string::npos) << r.out;
    EXPECT_EQ(a.occurrences(marker), before) << "the other volume of that name is untouched";
    EXPECT_LT(b.occurrences(marker), before / 10) << "the chosen one was filled";

    // A schedule written before volumes were kept by UUID names only: with two volumes of that
    // name mounted, the run treats neither and says why.
    std::string ini = readFile(home.settingsFile());
    ini = std::regex_replace(ini, std::regex("D_SpecificDisks\\\\1\\\\(uuid|mountPoint)=[^\n]*\n"), "");
    writeFile(home.settingsFile(), ini);
    const std::size_t bBefore = b.occurrences(marker);
    const Finished old = runKorvane(home, {"schedule", "run"});
    EXPECT_EQ(old.exitCode, 1);
    EXPECT_NE(old.err.find("2 mounted volumes have it (" + a.path() + ", " + b.path() + ")"),
              std::string::npos)
        << old.err;
    EXPECT_EQ(a.occurrences(marker), before);
    EXPECT_EQ(b.occurrences(marker), bBefore);
}

// Zones whose clock change is not a whole hour (Pacific/Chatham: 02:45 to 03:45) or not one hour
// long (Antarctica/Troll: 01:00 to 03:00), with korvane's clock faked by libfaketime: a skipped
// hour runs at the jump, and after the first of an hour that comes twice the next run is the next
// day's.
TEST_F(ScheduleCommand, NextRunAcrossClockChangesOfOddLengths) {
    // libfaketime's clock_gettime calls itself through ThreadSanitizer's interceptors while it
    // starts, and the program never gets further.
    if (kThreadSanitizer) GTEST_SKIP() << "libfaketime cannot be preloaded into a ThreadSanitizer build";
    const char* const faketime = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";
    if (::access(faketime, R_OK) != 0) GTEST_SKIP() << "libfaketime is not installed";
    struct Row {
        const char* zone;
        const char* hour;
        const char* now;  // as the clock shows it, with its offset
        const char* next;
    };
    const Row rows[] = {
        {"Pacific/Chatham", "3am", "2026-09-27 01:00 +1245", "2026-09-27 03:45:00 +1345"},
        {"Pacific/Chatham", "3am", "2026-04-05 02:50 +1345", "2026-04-05 03:00:00 +1345"},
        {"Pacific/Chatham", "3am", "2026-04-05 02:50 +1245", "2026-04-06 03:00:00 +1245"},
        {"Antarctica/Troll", "2am", "2026-03-29 00:30 +0000", "2026-03-29 03:00:00 +0200"},
        {"Antarctica/Troll", "2am", "2026-10-25 01:30 +0000", "2026-10-26 02:00:00 +0000"},
    };
    ASSERT_EQ(runKorvane(home, {"schedule", "set", "--disks", "others"}).exitCode, 0);
    home.setVariable(std::string("LD_PRELOAD=") + faketime);
    home.setVariable("FAKETIME_FMT=%s");
    for (const Row& row : rows) {
        std::tm fields{};
        int offset = 0;
        std::sscanf(row.now, "%d-%d-%d %d:%d %d", &fields.tm_year, &fields.tm_mon, &fields.tm_mday,
                    &fields.tm_hour, &fields.tm_min, &offset);
        fields.tm_year -= 1900;
        fields.tm_mon -= 1;
        const long long epoch = ::timegm(&fields) - ((offset / 100) * 60 + offset % 100) * 60;
        home.setVariable(std::string("TZ=") + row.zone);
        home.setVariable("FAKETIME=@" + std::to_string(epoch));
        const Finished r = runKorvane(home, {"schedule", "set", "--hour", row.hour});
        EXPECT_NE(r.out.find(std::string("Next run:        ") + row.next + "\n"), std::string::npos)
            << row.zone << " at " << row.now << "\n"
            << r.out << r.err;
    }
}

// Run by the hourly systemd timer: only when a moment of the schedule has come since the last
// run (or the last change), and quietly when it has not.
TEST_F(ScheduleCommand, IfDueRunsOnceForAMoment) {
    KORVANE_REQUIRE_ROOT();
    const std::string name = uniqueName(work);
    TestVolume volume(work.path(), {.bytes = 16 << 20, .name = name});
    KORVANE_REQUIRE_VOLUME(volume);
    ASSERT_TRUE(setSetting(home, "NumberOfWrites", "2"));
    ASSERT_EQ(runKorvane(home, {"schedule", "set", "--add", volume.path()}).exitCode, 0);

    // Just set: the moment of today or tomorrow has not come since.
    const Finished early = runKorvane(home, {"schedule", "run", "--if-due", "-q"});
    EXPECT_EQ(early.exitCode, 0) << early.err;
    EXPECT_EQ(early.out + early.err, "");
    EXPECT_EQ(lastRunIn(readFile(home.settingsFile())), "Never");

    // Set two days ago: yesterday's moment has come and no run took it.
    std::string ini = readFile(home.settingsFile());
    ini = std::regex_replace(ini, std::regex("D_ChangedTime=[^\n]*\n"),
                             "D_ChangedTime=2000-01-01 00:00:00 +0000\n");
    writeFile(home.settingsFile(), ini);
    const Finished due = runKorvane(home, {"schedule", "run", "--if-due", "-q"});
    EXPECT_EQ(due.exitCode, 0) << due.err;
    EXPECT_EQ(due.out + due.err, "");
    const std::string last = lastRunIn(readFile(home.settingsFile()));
    EXPECT_NE(last, "Never");

    const Finished again = runKorvane(home, {"schedule", "run", "--if-due"});
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_NE(again.out.find("Not due"), std::string::npos) << again.out;
    EXPECT_EQ(lastRunIn(readFile(home.settingsFile())), last);
}

// The windows' timer (or a korvane from cron) holds the lock of a scheduled run: another run
// does nothing, records nothing, and is no failure.
TEST_F(ScheduleCommand, ARunUnderWayElsewhereIsLeftToIt) {
    TempDir runtime;
    ASSERT_EQ(::chmod(runtime.path().c_str(), 0700), 0);
    home.setVariable("XDG_RUNTIME_DIR=" + runtime.path());
    // Scheduled: a volume that is not mounted.
    ASSERT_EQ(runKorvane(home, {"schedule"}).exitCode, 0);
    writeFile(home.settingsFile(),
              std::regex_replace(readFile(home.settingsFile()), std::regex("D_SpecificDisks\\\\size=0"),
                                 "D_SpecificDisks\\1\\name=Elsewhere\nD_SpecificDisks\\size=1"));
    const int theirs =
        ::open((runtime / "korvane-schedule.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_EQ(::flock(theirs, LOCK_EX | LOCK_NB), 0);

    const Finished r = runKorvane(home, {"schedule", "run"});
    ::close(theirs);

    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("a scheduled run is under way"), std::string::npos) << r.out;
    EXPECT_EQ(lastRunIn(readFile(home.settingsFile())), "Never");
}

}  // namespace
}  // namespace korvane::test
