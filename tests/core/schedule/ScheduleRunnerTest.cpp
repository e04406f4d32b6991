// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <thread>

#include "ScheduleTestSupport.h"
#include "schedule/ScheduleRunner.h"
#include "support/EngineFakes.h"
#include "support/ScopedTmpfs.h"
#include "support/TempDir.h"

namespace korvane {
namespace {

using test::instant;

// A scheduled run over a real tmpfs offered as "Scratch", with "ConfirmFreespace" on: a run
// that asked would be answered "No" by the scripted alerts' default.
class ScheduleRunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        KORVANE_REQUIRE_ROOT();
        vol = std::make_unique<test::ScopedTmpfs>(dir.path(), 16LL << 20);
        ASSERT_TRUE(vol->mounted()) << vol->error();
        h.volumes.volumes = {{"Scratch", vol->path()}};
        h.set(SettingKey::NumberOfWrites, 1);
        h.set(SettingKey::OverwritePattern, 3);
        h.set(SettingKey::ConfirmFreespace, 1);
    }

    test::ScopedTimeZone zone{"Europe/Berlin"};
    test::TempDir dir;
    std::unique_ptr<test::ScopedTmpfs> vol;
    test::EngineHarness h;
    Schedule schedule{h.store, nullptr};
    ScheduleRunner runner{h.engine, schedule, [] { return instant("2026-12-13 01:00 +0100") + 7; }};
};

TEST_F(ScheduleRunnerTest, FillsTheVolumesWithoutAskingAndRecordsTheEnd) {
    long long lowestFree = test::freeBytes(vol->path());
    h.display.onFields = [&](const DisplayFields&) {
        lowestFree = std::min(lowestFree, test::freeBytes(vol->path()));
    };

    const ScheduledRunOutcome outcome = runner.run({vol->path()});

    EXPECT_TRUE(outcome.ran);
    EXPECT_TRUE(h.alerts.shown.empty());
    EXPECT_LT(lowestFree, 256 * 1024) << "the volume was filled";
    EXPECT_FALSE(test::exists(vol->path() + "/Korvane X FreeSpace"));
    ASSERT_EQ(outcome.report.entries.size(), 1u);
    EXPECT_EQ(outcome.report.entries[0].result, EntryResult::Destroyed);
    EXPECT_EQ(outcome.lastTime, "2026-12-13 01:00:07 +0100");
    EXPECT_EQ(schedule.record().lastTime, "2026-12-13 01:00:07 +0100");
    EXPECT_EQ(h.store.objectForKey("freespaceScheduleDict/D_LastTime"), DefaultsValue(outcome.lastTime));
    EXPECT_FALSE(runner.running());
}

// A manual run beside the scheduled one reads the user's yes-to-all box: the scheduled run
// neither ticks it nor, at its end, clears it.
TEST_F(ScheduleRunnerTest, LeavesTheUsersYesToAllAsItWas) {
    for (int ticked : {0, 1}) {
        h.engine.gYesToAll = ticked;
        const auto outcome = runner.run({vol->path()});
        EXPECT_EQ(h.engine.gYesToAll.load(), ticked);
        EXPECT_TRUE(h.display.yesToAll.empty());
        EXPECT_TRUE(h.alerts.shown.empty());
        EXPECT_EQ(outcome.report.entries.at(0).result, EntryResult::Destroyed);
    }
}

TEST_F(ScheduleRunnerTest, AnEmptyListStillRecordsTheEnd) {
    test::NotificationLog notes{h.notifications, {kLoggerOpenNotification}};
    const auto outcome = runner.run({});
    EXPECT_TRUE(outcome.ran);
    EXPECT_TRUE(outcome.report.entries.empty());
    EXPECT_TRUE(notes.seen().empty()) << "no driver is called";
    EXPECT_EQ(schedule.record().lastTime, "2026-12-13 01:00:07 +0100");
}

// A firing while a scheduled run is under way ends at once and records nothing.
TEST_F(ScheduleRunnerTest, OneScheduledRunAtATime) {
    std::optional<ScheduledRunOutcome> second;
    auto reg = ObserverRegistration(
        h.notifications, h.notifications.addObserver(kFreespaceNotification, [&](const Notification& n) {
            if (!n.object || second) return;
            std::thread t([&] { second = runner.run({vol->path()}); });
            t.join();
        }));
    const auto first = runner.run({vol->path()});

    ASSERT_TRUE(second.has_value());
    EXPECT_FALSE(second->ran);
    EXPECT_TRUE(second->lastTime.empty());
    EXPECT_TRUE(first.ran);
    EXPECT_FALSE(runner.running());
    EXPECT_TRUE(runner.run({}).ran) << "the marker is free again after the run";
}

// A manual fill holding the engine: the scheduled run is turned away, keeps its list, and still
// records its end.
TEST_F(ScheduleRunnerTest, ABusyFillStopsTheRunButTheEndIsRecorded) {
    std::string running;
    ASSERT_TRUE(h.engine.freeSpace().claim("/elsewhere", running));
    const auto outcome = runner.run({vol->path(), "/never/reached"});
    h.engine.freeSpace().release();

    ASSERT_EQ(h.alerts.shown.size(), 1u);
    EXPECT_EQ(h.alerts.shown[0].title, "In Progress");
    EXPECT_EQ(outcome.notReached, (std::vector<std::string>{vol->path(), "/never/reached"}));
    EXPECT_EQ(schedule.record().lastTime, "2026-12-13 01:00:07 +0100");
}

// A volume unmounted between the making of the list and the run leaves its mount point behind
// as a plain folder: the run must not shred it as one.
TEST_F(ScheduleRunnerTest, AnEntryThatIsNoLongerAVolumeIsLeftAlone) {
    test::TempDir gone;
    test::writeFile(gone / "kept.txt", "user data");
    const auto outcome = runner.run({gone.path(), vol->path()});

    EXPECT_EQ(test::readFile(gone / "kept.txt"), "user data");
    ASSERT_EQ(outcome.report.entries.size(), 2u);
    EXPECT_EQ(outcome.report.entries[0].result, EntryResult::NotShredded);
    EXPECT_EQ(outcome.report.entries[0].problems.at(0).reason, "it is not a mounted volume");
    EXPECT_EQ(outcome.report.entries[1].result, EntryResult::Destroyed);
    EXPECT_TRUE(h.alerts.shown.empty());
}

}  // namespace
}  // namespace korvane
