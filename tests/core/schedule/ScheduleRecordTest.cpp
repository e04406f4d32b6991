// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "schedule/ScheduleRecord.h"

namespace korvane {
namespace {

struct CountingSync {
    int calls = 0;
    Schedule::Sync sync() {
        return [this] {
            ++calls;
            return Status{};
        };
    }
};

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
    InMemoryDefaultsStore store;
    store.setObject("freespaceScheduleDict/D_Interval", std::string("2"));
    store.setObject("freespaceScheduleDict/D_Day", std::string("8"));
    store.setObject("freespaceScheduleDict/D_Hour", std::string("3"));
    store.setObject("freespaceScheduleDict/D_AMPM", std::string("1"));
    store.setObject("freespaceScheduleDict/D_Disk", std::string("2"));
    store.setObject("freespaceScheduleDict/D_LastTime", std::string("2026-12-06 13:45:12 +0100"));
    store.setObject("freespaceScheduleDict/D_SpecificDisks/size", std::string("3"));
    store.setObject("freespaceScheduleDict/D_SpecificDisks/1/name", std::string("Backup"));
    store.setObject("freespaceScheduleDict/D_SpecificDisks/3/name", std::string("2024"));  // 2 is missing
    CountingSync sync;
    Schedule schedule(store, sync.sync());

    const ScheduleRecord r = schedule.record();
    EXPECT_EQ(r.interval, kMonthly);
    EXPECT_EQ(r.day, 8);
    EXPECT_EQ(r.hour, 3);
    EXPECT_EQ(r.ampm, 1);
    EXPECT_EQ(r.disk, kOtherLocalDisks);
    EXPECT_EQ(r.lastTime, "2026-12-06 13:45:12 +0100");
    EXPECT_EQ(r.specificDisks, (std::vector<std::string>{"Backup", "2024"}));
    EXPECT_EQ(sync.calls, 0) << "nothing was missing";
}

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

TEST(ScheduleRecord, StoringWritesTheWholeRecordAndDropsNamesNoLongerChosen) {
    InMemoryDefaultsStore store;
    CountingSync sync;
    ScheduleRecord r;
    {
        Schedule schedule(store, sync.sync());
        r.interval = kWeekly;
        r.day = 6;
        r.specificDisks = {"A", "B", "C"};
        ASSERT_TRUE(schedule.store(r));
        r.specificDisks = {"C"};
        ASSERT_TRUE(schedule.store(r));
        ASSERT_TRUE(schedule.setLastTime("2026-12-13 01:00:00 +0100"));
    }
    EXPECT_EQ(store.entries().count("freespaceScheduleDict/D_SpecificDisks/2/name"), 0u);
    EXPECT_EQ(store.entries().count("freespaceScheduleDict/D_SpecificDisks/3/name"), 0u);

    Schedule reread(store, sync.sync());
    r.lastTime = "2026-12-13 01:00:00 +0100";
    EXPECT_EQ(reread.record(), r);
}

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
    EXPECT_EQ(schedule.record().specificDisks, std::vector<std::string>{"USB"});
}

TEST(ScheduleRecord, AFailedSyncIsReported) {
    InMemoryDefaultsStore store;
    Schedule schedule(store, [] { return Status{Error{13, "settings file not written"}}; });
    EXPECT_FALSE(schedule.creationStatus());
    EXPECT_EQ(schedule.setLastTime("x").error().code, 13);
}

}  // namespace
}  // namespace korvane
