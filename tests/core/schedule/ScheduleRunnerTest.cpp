// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>

#include <thread>

#include "ScheduleTestSupport.h"
#include "schedule/ScheduleRunner.h"
#include "support/EngineFakes.h"
#include "support/ScopedTmpfs.h"
#include "support/TempDir.h"
#include "support/TestVolume.h"

namespace korvane {
namespace {

using test::instant;

OfferedVolume offered(const std::string& title, const std::string& path, const std::string& uuid) {
    return OfferedVolume{title, path, VolumeInfo{path, title, "ext4", VolumeKind::Local, false, uuid}};
}

// A scheduled run over a real ext4 volume offered as "Scratch" and chosen by its UUID, with
// "ConfirmFreespace" on: a run that asked would be answered "No" by the scripted alerts' default.
class ScheduleRunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        vol = std::make_unique<test::TestVolume>(dir.path(),
                                                 test::VolumeSpec{.bytes = 16LL << 20, .name = "Scratch"});
        KORVANE_REQUIRE_VOLUME(*vol);
        h.volumes.volumes = {{"Scratch", vol->path()}};
        mounted = {offered("Scratch", vol->path(), "5c4a")};
        h.set(SettingKey::NumberOfWrites, 1);
        h.set(SettingKey::OverwritePattern, 3);
        h.set(SettingKey::ConfirmFreespace, 1);
        ScheduleRecord r = schedule.record();
        r.specificDisks = {{"Scratch", "5c4a", vol->path()}};
        ASSERT_TRUE(schedule.store(r));
    }
    ScheduledRunOutcome run(RunWhen when = RunWhen::Now) { return runner.run(runner.prepare(when, ports)); }

    test::ScopedTimeZone zone{"Europe/Berlin"};
    test::TempDir dir;
    std::unique_ptr<test::TestVolume> vol;
    std::vector<OfferedVolume> mounted;
    ScheduledRunPorts ports{[this] { return mounted; },
                            [](const std::string& p) { return std::optional(p); }};
    test::EngineHarness h;
    Schedule schedule{h.store, nullptr, [] { return instant("2026-12-12 18:00 +0100"); }};
    ScheduleRunner runner{h.engine, schedule, dir / "run.lock",
                          [] { return instant("2026-12-13 01:00 +0100") + 7; }};
};

TEST_F(ScheduleRunnerTest, FillsTheVolumesWithoutAskingAndRecordsTheEnd) {
    long long lowestFree = test::freeBytes(vol->path());
    h.display.onFields = [&](const DisplayFields&) {
        lowestFree = std::min(lowestFree, test::freeBytes(vol->path()));
    };

    const ScheduledRunOutcome outcome = run();

    EXPECT_TRUE(outcome.ran());
    EXPECT_TRUE(h.alerts.shown.empty());
    EXPECT_LT(lowestFree, 256 * 1024) << "the volume was filled";
    EXPECT_FALSE(test::exists(vol->path() + "/Korvane X FreeSpace"));
    ASSERT_EQ(outcome.volumes.size(), 1u);
    EXPECT_EQ(outcome.volumes[0].result, VolumeResult::Shredded);
    EXPECT_EQ(outcome.volumes[0].mountPoint, vol->path());
    EXPECT_EQ(outcome.lastTime, "2026-12-13 01:00:07 +0100");
    EXPECT_EQ(schedule.record().lastTime, "2026-12-13 01:00:07 +0100");
    EXPECT_EQ(h.store.objectForKey("freespaceScheduleDict/D_LastTime"), DefaultsValue(outcome.lastTime));
    EXPECT_FALSE(runner.running());
}

// A manual run beside the scheduled one reads the user's yes-to-all box: the scheduled run
// neither takes it, ticks it nor, at its end, clears it.
TEST_F(ScheduleRunnerTest, LeavesTheUsersYesToAllAsItWas) {
    for (bool ticked : {false, true}) {
        h.engine.toggleYesToAll(ticked);
        const auto outcome = run();
        EXPECT_EQ(h.engine.yesToAll(), ticked);
        EXPECT_TRUE(h.display.yesToAll.empty());
        EXPECT_TRUE(h.alerts.shown.empty());
        EXPECT_EQ(outcome.volumes.at(0).result, VolumeResult::Shredded);
    }
}

TEST_F(ScheduleRunnerTest, AChosenVolumeNotMountedIsSaidAndTheEndStillRecorded) {
    mounted.clear();
    test::NotificationLog notes{h.notifications, {kLoggerOpenNotification}};
    const auto outcome = run();
    EXPECT_TRUE(outcome.ran());
    EXPECT_TRUE(outcome.report.entries.empty());
    EXPECT_TRUE(notes.seen().empty()) << "no driver is called";
    ASSERT_EQ(outcome.volumes.size(), 1u);
    EXPECT_EQ(outcome.volumes[0].result, VolumeResult::NotMounted);
    EXPECT_EQ(outcome.volumes[0].title, "Scratch");
    EXPECT_EQ(schedule.record().lastTime, "2026-12-13 01:00:07 +0100");
}

// The cancel button (or Ctrl-C) during the fill: the run says so, never "shredded".
TEST_F(ScheduleRunnerTest, ACancelledFillIsSaidCancelled) {
    h.display.onFields = [&](const DisplayFields&) { h.engine.requestFreeSpaceCancel(); };
    const auto outcome = run();
    ASSERT_EQ(outcome.volumes.size(), 1u);
    EXPECT_EQ(outcome.volumes[0].result, VolumeResult::Cancelled);
    EXPECT_FALSE(test::exists(vol->path() + "/Korvane X FreeSpace"));
}

// A run of this process under way, or of another (the windows, the systemd timer): the new one
// ends at once and records nothing.
TEST_F(ScheduleRunnerTest, OneScheduledRunAtATime) {
    std::optional<ScheduledRunOutcome> second;
    auto reg = ObserverRegistration(
        h.notifications, h.notifications.addObserver(kFreespaceNotification, [&](const Notification& n) {
            if (!n.object || second) return;
            std::thread t([&] { second = run(); });
            t.join();
        }));
    const auto first = run();
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->start, RunStart::AnotherRun);
    EXPECT_TRUE(second->lastTime.empty());
    EXPECT_TRUE(first.ran());
    EXPECT_FALSE(runner.running());

    // Another program holds the lock: a file description of its own, as a second process has.
    const int theirs = ::open((dir / "run.lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_EQ(::flock(theirs, LOCK_EX | LOCK_NB), 0);
    ASSERT_TRUE(schedule.setLastTime("Never"));
    EXPECT_EQ(run().start, RunStart::AnotherRun);
    EXPECT_EQ(schedule.record().lastTime, "Never");
    ::close(theirs);
    EXPECT_TRUE(run().ran()) << "the lock and the marker are free again";
}

TEST_F(ScheduleRunnerTest, IfDueRunsOnlyForAMomentNotRunYet) {
    // Daily at 01:00; the schedule was changed the evening before.
    EXPECT_TRUE(run(RunWhen::IfDue).ran());
    const auto again = run(RunWhen::IfDue);
    EXPECT_EQ(again.start, RunStart::NotDue);
    EXPECT_TRUE(again.volumes.empty());
}

// A manual fill holding the engine: the scheduled run is turned away and still records its end.
TEST_F(ScheduleRunnerTest, ABusyFillStopsTheRunButTheEndIsRecorded) {
    std::string running;
    ASSERT_TRUE(h.engine.freeSpace().claim("/elsewhere", running));
    const auto outcome = run();
    h.engine.freeSpace().release();

    ASSERT_EQ(h.alerts.shown.size(), 1u);
    EXPECT_EQ(h.alerts.shown[0].kind, Question::Kind::FillInProgress);
    EXPECT_EQ(outcome.volumes.at(0).result, VolumeResult::NotReached);
    EXPECT_EQ(schedule.record().lastTime, "2026-12-13 01:00:07 +0100");
}

// A volume unmounted between the making of the list and the run leaves its mount point behind
// as a plain folder: the run must not shred it as one.
TEST_F(ScheduleRunnerTest, AnEntryThatIsNoLongerAVolumeIsLeftAlone) {
    test::TempDir gone;
    test::writeFile(gone / "kept.txt", "user data");
    mounted.insert(mounted.begin(), offered("Gone", gone.path(), "60e"));
    ScheduleRecord r = schedule.record();
    r.disk = kOtherLocalDisks;
    ASSERT_TRUE(schedule.store(r));
    const auto outcome = run();

    EXPECT_EQ(test::readFile(gone / "kept.txt"), "user data");
    ASSERT_EQ(outcome.volumes.size(), 2u);
    EXPECT_EQ(outcome.volumes[0].result, VolumeResult::NotShredded);
    EXPECT_EQ(outcome.volumes[0].problems.at(0).reason, "it is not a mounted volume");
    EXPECT_EQ(outcome.volumes[1].result, VolumeResult::Shredded);
    EXPECT_TRUE(h.alerts.shown.empty());
}

}  // namespace
}  // namespace korvane
