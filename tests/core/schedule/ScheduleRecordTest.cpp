// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "ScheduleTestSupport.h"
#include "schedule/ScheduleRecord.h"

namespace korvane {
namespace {

// Counts each sync the Schedule asks for and always reports success; the lambda captures this, so
// the counter must outlive any Schedule holding it.
struct CountingSync {
    int calls = 0;
    Schedule::Sync sync() {
        return [this] {
            ++calls;
            return Status{};
        };
    }
};

// On an empty store the factory record is written under the "freespaceScheduleDict/" prefix and
// synced exactly once.
TEST(ScheduleRecord, FirstStartCreatesTheFactoryRecordAndStoresIt) {
    InMemoryDefaultsStore store;
    CountingSync sync;
    Schedule schedule(store, sync.sync());

    EXPECT_EQ(schedule.record(), ScheduleRecord{});
    EXPECT_FALSE(schedule.record().isScheduled());
    EXPECT_EQ(sync.calls, 1);
    const auto entries = store.entries();
    for (const char* key : {"D_Interval", "D_Day", "D_Hour", "D_AMPM", "D_Disk", "D_NextTime"})
        EXPECT_EQ(entries.at(std::string("freespaceScheduleDict/") + key), DefaultsValue(std::int64_t{0}))
            << key;
    EXPECT_EQ(entries.at("freespaceScheduleDict/D_LastTime"), DefaultsValue(std::string("Never")));
    EXPECT_EQ(entries.at("freespaceScheduleDict/D_SpecificDisks/size"), DefaultsValue(std::int64_t{0}));
}

// A file written by the other front end, or by hand, holds every value as text.
TEST(ScheduleRecord, ReadsARecordWhoseValuesAreText) {
    // Every value is stored as a string, and the record must still parse into its numeric fields.
    InMemoryDefaultsStore store;
    store.setObject("freespaceScheduleDict/D_Interval", std::string("2"));
    store.setObject("freespaceScheduleDict/D_Day", std::string("8"));
    store.setObject("freespaceScheduleDict/D_Hour", std::string("3"));
    store.setObject("freespaceScheduleDict/D_AMPM", std::string("1"));
    store.setObject("freespaceScheduleDict/D_Disk", std::string("2"));
    store.setObject("freespaceScheduleDict/D_LastTime", std::string("2026-12-06 13:45:12 +0100"));
    store.setObject("freespaceScheduleDict/D_SpecificDisks/size", std::string("3"));
    store.setObject("freespaceScheduleDict/D_SpecificDisks/1/name", std::string("Backup"));
    store.setObject("freespaceScheduleDict/D_SpecificDisks/1/uuid", std::string("9f1c-77"));
    store.setObject("freespaceScheduleDict/D_SpecificDisks/1/mountPoint", std::string("/media/u/Backup"));
    // Entries are numbered from 1; with size 3 and slot 2 absent, slot 3 is still read and its
    // missing uuid and mountPoint become empty, giving two volumes.
    store.setObject("freespaceScheduleDict/D_SpecificDisks/3/name", std::string("2024"));  // 2 is missing
    CountingSync sync;
    Schedule schedule(store, sync.sync());

    const ScheduleRecord r = schedule.record();
    // "2" reads as kMonthly for the interval and, in D_Disk below, as kOtherLocalDisks.
    EXPECT_EQ(r.interval, kMonthly);
    EXPECT_EQ(r.day, 8);
    EXPECT_EQ(r.hour, 3);
    EXPECT_EQ(r.ampm, 1);
    EXPECT_EQ(r.disk, kOtherLocalDisks);
    EXPECT_EQ(r.lastTime, "2026-12-06 13:45:12 +0100");
    EXPECT_EQ(r.specificDisks,
              (std::vector<ChosenVolume>{{"Backup", "9f1c-77", "/media/u/Backup"}, {"2024", "", ""}}));
    // A record with every key present is only read, so no sync is asked for.
    EXPECT_EQ(sync.calls, 0) << "nothing was missing";
}

// Only D_Interval exists, so the record counts as existing: the missing last time is filled in as
// "Never" and synced, while other absent keys such as D_Day stay unwritten.
TEST(ScheduleRecord, CompletesARecordThatLacksTheLaterKeys) {
    InMemoryDefaultsStore store;
    store.setObject("freespaceScheduleDict/D_Interval", std::int64_t{1});
    CountingSync sync;
    Schedule schedule(store, sync.sync());

    EXPECT_EQ(schedule.record().interval, kWeekly);
    EXPECT_EQ(schedule.record().lastTime, "Never");
    EXPECT_EQ(store.entries().count("freespaceScheduleDict/D_Day"), 0u)
        << "an existing record is not recreated";
    EXPECT_EQ(store.entries().at("freespaceScheduleDict/D_LastTime"), DefaultsValue(std::string("Never")));
    EXPECT_EQ(sync.calls, 1);
}

TEST(ScheduleRecord, StoringWritesTheScheduleAndWhenAndDropsVolumesNoLongerChosen) {
    test::ScopedTimeZone utc("UTC");
    InMemoryDefaultsStore store;
    CountingSync sync;
    std::time_t now = 1797150000;  // 2026-12-13 08:20:00 +0000
    ScheduleRecord r;
    {
        // The clock reads `now` by reference, so the +60 below moves the second store to 08:21:00;
        // the block destroys this Schedule before the store is reread.
        Schedule schedule(store, sync.sync(), [&] { return now; });
        r.interval = kWeekly;
        r.day = 6;
        r.specificDisks = {{"A", "aaaa", "/media/u/A"}, {"B", "", ""}, {"C", "cccc", "/media/u/C"}};
        ASSERT_TRUE(schedule.store(r));
        // Replacing three entries with one drops every key of slots 2 and 3, and slot 1's uuid,
        // which is empty now, while slot 1's mountPoint stays.
        r.specificDisks = {{"C", "", "/media/u/C"}};
        now += 60;
        ASSERT_TRUE(schedule.store(r));
        ASSERT_TRUE(schedule.setLastTime("2026-12-13 01:00:00 +0100"));
    }
    for (const char* gone : {"1/uuid", "2/name", "3/name", "3/uuid", "3/mountPoint"})
        EXPECT_EQ(store.entries().count(std::string("freespaceScheduleDict/D_SpecificDisks/") + gone), 0u)
            << gone;

    Schedule reread(store, sync.sync());
    r.lastTime = "2026-12-13 01:00:00 +0100";
    // The changed time is the clock value of the last store, formatted in the zone set above,
    // hence "+0000".
    r.changedTime = "2026-12-13 08:21:00 +0000";
    // A fresh Schedule reads back exactly what was stored, so every field survives the store round
    // trip.
    EXPECT_EQ(reread.record(), r);
}

// The windows, the command line and a scheduled run's end each change the record while the
// others have it open: none writes back what it read before another's change.
TEST(ScheduleRecord, AChangeLeavesWhatAnotherProgramChangedMeanwhile) {
    // A null sync is accepted; each Schedule here stands for a separate program sharing one store.
    InMemoryDefaultsStore store;
    Schedule windows(store, nullptr);
    ScheduleRecord r = windows.record();
    r.specificDisks = {{"USB", "", ""}};
    ASSERT_TRUE(windows.store(r));

    // korvane schedule set --remove USB --hour 11, from another process.
    Schedule commandLine(store, nullptr);
    ScheduleRecord theirs = commandLine.record();
    theirs.specificDisks.clear();
    theirs.hour = 10;
    ASSERT_TRUE(commandLine.store(theirs));

    // The windows' run ends, from the record as they read it before.
    ASSERT_TRUE(windows.setLastTime("2026-12-13 01:00:00 +0100"));
    // After setLastTime the windows' record shows the command line's hour and empty list, so
    // setLastTime writes only the last time and picks up the stored record.
    EXPECT_EQ(windows.record().hour, 10);
    EXPECT_TRUE(windows.record().specificDisks.empty());
    Schedule reread(store, nullptr);
    EXPECT_EQ(reread.record().hour, 10);
    EXPECT_TRUE(reread.record().specificDisks.empty());
    EXPECT_EQ(reread.record().lastTime, "2026-12-13 01:00:00 +0100");

    // A change of the schedule leaves the end of a run recorded meanwhile.
    ASSERT_TRUE(commandLine.store(theirs));
    EXPECT_EQ(Schedule(store, nullptr).record().lastTime, "2026-12-13 01:00:00 +0100");
}

// The record is read at construction; writes made directly to the store stay unseen until reload,
// and "1" then reads as kStartupDisk.
TEST(ScheduleRecord, ReloadTakesWhatAnotherProgramWrote) {
    InMemoryDefaultsStore store;
    CountingSync sync;
    Schedule schedule(store, sync.sync());
    store.setObject("freespaceScheduleDict/D_Disk", std::string("1"));
    store.setObject("freespaceScheduleDict/D_SpecificDisks/size", std::string("1"));
    store.setObject("freespaceScheduleDict/D_SpecificDisks/1/name", std::string("USB"));
    EXPECT_EQ(schedule.record().disk, kNoDisks) << "kept until reloaded";

    ASSERT_TRUE(schedule.reload());
    EXPECT_EQ(schedule.record().disk, kStartupDisk);
    EXPECT_EQ(schedule.record().specificDisks, (std::vector<ChosenVolume>{{"USB", "", ""}}));
}

// The failing sync makes creating the factory record fail, and setLastTime passes the sync's error
// code through unchanged.
TEST(ScheduleRecord, AFailedSyncIsReported) {
    InMemoryDefaultsStore store;
    Schedule schedule(store, [] { return Status{Error{13, "settings file not written"}}; });
    EXPECT_FALSE(schedule.creationStatus());
    EXPECT_EQ(schedule.setLastTime("x").error().code, 13);
}

}  // namespace
}  // namespace korvane
