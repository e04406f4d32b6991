// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "ScheduleTestSupport.h"
#include "schedule/NextRunTime.h"

namespace korvane {
namespace {

using test::instant;

// Checks nextRunTime, which takes a schedule record and the current instant and gives the next
// instant at which the schedule's full hour comes, or nothing for an interval it does not know. A
// table of cases runs each under its own zone, Berlin unless named, and compares the result
// through scheduleTimeText, the text form with its offset. The cases pin how hour positions,
// weekdays and monthly days are read and how skipped or repeated hours around daylight-saving
// changes are met. A sweep then checks, across zones and a year, that the answer always lies after
// now and within 32 days.
struct NextRunCase {
    const char* what;
    // hour is a position and ampm picks the half, so the clock hour is hour + 1 + 12 * ampm: 0 and
    // 0 give 01:00, 2 and 1 give 15:00, 11 and 1 give 24:00, the coming midnight; a position past
    // 11 reads as 11 (40 gives 12:00) and a negative one as 0.
    std::int64_t interval, day, hour, ampm;
    const char* now;       // local time in the case's zone, with its offset
    const char* expected;  // "" when there is no next run
    const char* zone = "Europe/Berlin";
};

ScheduleRecord recordOf(const NextRunCase& c) {
    ScheduleRecord r;
    r.interval = c.interval;
    // For weekly records day counts from 0, Sunday, to 6, Saturday; for monthly ones 7, 8 and 9
    // are the 1st, 15th and 28th, and a weekday value left over runs on the 1st.
    r.day = c.day;
    r.hour = c.hour;
    r.ampm = c.ampm;
    r.disk = kStartupDisk;
    return r;
}

class NextRunTime : public ::testing::TestWithParam<NextRunCase> {};

TEST_P(NextRunTime, IsTheNextFullHourTheScheduleNames) {
    const NextRunCase& c = GetParam();
    // The zone stays set for the whole case, so both nextRunTime and scheduleTimeText read wall
    // time in it.
    test::ScopedTimeZone zone(c.zone);
    const auto next = nextRunTime(recordOf(c), instant(c.now));
    if (std::string(c.expected).empty()) {
        // The streamed text is built only when the expectation fails, that is when next holds a
        // value, so the dereference is reached only then.
        EXPECT_FALSE(next.has_value()) << scheduleTimeText(*next);
    } else {
        ASSERT_TRUE(next.has_value());
        // Comparing text rather than instants also checks the offset, so 03:00 +0200 after the
        // spring jump is told apart from a plain 03:00.
        EXPECT_EQ(scheduleTimeText(*next), c.expected);
    }
}

// 2026-12-09 is a Wednesday, 2026-12-13 a Sunday, 2026-12-14 a Monday.
const NextRunCase kCases[] = {
    {"daily 01:00, before", kDaily, 0, 0, 0, "2026-12-09 00:59 +0100", "2026-12-09 01:00:00 +0100"},
    {"daily 01:00, at 01:00 exactly", kDaily, 0, 0, 0, "2026-12-09 01:00 +0100", "2026-12-10 01:00:00 +0100"},
    {"daily 24:00 is the coming midnight", kDaily, 0, 11, 1, "2026-12-09 23:59 +0100",
     "2026-12-10 00:00:00 +0100"},
    {"daily 24:00 just after midnight", kDaily, 0, 11, 1, "2026-12-10 00:00 +0100",
     "2026-12-11 00:00:00 +0100"},
    {"daily afternoon", kDaily, 0, 2, 1, "2026-12-09 10:00 +0100", "2026-12-09 15:00:00 +0100"},
    {"daily on the last day of the year", kDaily, 0, 0, 0, "2026-12-31 22:00 +0100",
     "2027-01-01 01:00:00 +0100"},
    {"weekly Sunday from a Wednesday", kWeekly, 0, 0, 0, "2026-12-09 10:00 +0100",
     "2026-12-13 02:00:00 +0100"},
    {"weekly Sunday on Sunday before", kWeekly, 0, 0, 0, "2026-12-13 01:30 +0100",
     "2026-12-13 02:00:00 +0100"},
    {"weekly Sunday on Sunday at the hour", kWeekly, 0, 0, 0, "2026-12-13 02:00 +0100",
     "2026-12-20 02:00:00 +0100"},
    {"weekly Saturday from a late Monday", kWeekly, 6, 8, 0, "2026-12-14 23:00 +0100",
     "2026-12-19 10:00:00 +0100"},
    {"weekly at hour 25 is 01:00 the next day", kWeekly, 3, 11, 1, "2026-12-09 10:00 +0100",
     "2026-12-10 01:00:00 +0100"},
    {"weekly hour 25 on the last day runs into the new year", kWeekly, 4, 11, 1, "2026-12-31 23:30 +0100",
     "2027-01-01 01:00:00 +0100"},
    {"monthly 15th from the 20th", kMonthly, 8, 0, 0, "2026-12-20 12:00 +0100", "2027-01-15 02:00:00 +0100"},
    {"monthly 15th on the 15th before", kMonthly, 8, 0, 0, "2026-12-15 01:59 +0100",
     "2026-12-15 02:00:00 +0100"},
    {"monthly 15th on the 15th at the hour", kMonthly, 8, 0, 0, "2026-12-15 02:00 +0100",
     "2027-01-15 02:00:00 +0100"},
    {"monthly 1st on January 31", kMonthly, 7, 4, 0, "2027-01-31 20:00 +0100", "2027-02-01 06:00:00 +0100"},
    {"monthly 28th in February", kMonthly, 9, 0, 0, "2027-02-10 12:00 +0100", "2027-02-28 02:00:00 +0100"},
    {"monthly with a weekday left over is the 1st", kMonthly, 3, 0, 0, "2026-12-09 10:00 +0100",
     "2027-01-01 02:00:00 +0100"},
    {"monthly 28th at hour 25 is the 29th", kMonthly, 9, 11, 1, "2027-02-10 12:00 +0100",
     "2027-03-01 01:00:00 +0100"},
    // Daylight saving time in Berlin: 2026-03-29 02:00 CET jumps to 03:00 CEST, and 2026-10-25
    // 03:00 CEST falls back to 02:00 CET.
    {"hour skipped in spring runs at the jump", kDaily, 0, 1, 0, "2026-03-29 01:30 +0100",
     "2026-03-29 03:00:00 +0200"},
    {"the day after the spring jump", kDaily, 0, 1, 0, "2026-03-29 03:30 +0200", "2026-03-30 02:00:00 +0200"},
    {"weekly at the skipped hour runs at the jump", kWeekly, 0, 0, 0, "2026-03-25 12:00 +0100",
     "2026-03-29 03:00:00 +0200"},
    {"hour twice in autumn runs the first time", kDaily, 0, 1, 0, "2026-10-25 01:30 +0200",
     "2026-10-25 02:00:00 +0200"},
    {"in the repeated hour the run is tomorrow", kDaily, 0, 1, 0, "2026-10-25 02:30 +0100",
     "2026-10-26 02:00:00 +0100"},
    {"first pass of the repeated hour also", kDaily, 0, 1, 0, "2026-10-25 02:30 +0200",
     "2026-10-26 02:00:00 +0100"},
    {"weekly across the autumn fall keeps the wall hour", kWeekly, 0, 0, 1, "2026-10-20 12:00 +0200",
     "2026-10-25 14:00:00 +0100"},
    // Changes that are not a whole hour, or not on one. Pacific/Chatham: 2026-09-27 02:45 +1245
    // jumps to 03:45 +1345, 2026-04-05 03:45 +1345 falls back to 02:45 +1245. Antarctica/Troll:
    // 2026-03-29 01:00 +00 jumps to 03:00 +02, 2026-10-25 03:00 +02 falls back to 01:00 +00.
    {"Chatham skipped 03:00 runs at the jump", kDaily, 0, 2, 0, "2026-09-27 01:00 +1245",
     "2026-09-27 03:45:00 +1345", "Pacific/Chatham"},
    {"Chatham weekly skipped 03:00 runs at the jump", kWeekly, 0, 1, 0, "2026-09-23 12:00 +1245",
     "2026-09-27 03:45:00 +1345", "Pacific/Chatham"},
    {"Chatham 03:00 twice runs the first time", kDaily, 0, 2, 0, "2026-04-05 02:50 +1345",
     "2026-04-05 03:00:00 +1345", "Pacific/Chatham"},
    {"Chatham after the first 03:00 runs the next day", kDaily, 0, 2, 0, "2026-04-05 02:50 +1245",
     "2026-04-06 03:00:00 +1245", "Pacific/Chatham"},
    {"Troll skipped 02:00 runs at the jump", kDaily, 0, 1, 0, "2026-03-29 00:30 +0000",
     "2026-03-29 03:00:00 +0200", "Antarctica/Troll"},
    {"Troll skipped 01:00 runs at the jump", kDaily, 0, 0, 0, "2026-03-29 00:30 +0000",
     "2026-03-29 03:00:00 +0200", "Antarctica/Troll"},
    {"Troll after the first 02:00 runs the next day", kDaily, 0, 1, 0, "2026-10-25 01:30 +0000",
     "2026-10-26 02:00:00 +0000", "Antarctica/Troll"},
    {"Troll weekly after the first 02:00 runs next week", kWeekly, 0, 0, 0, "2026-10-25 01:30 +0000",
     "2026-11-01 02:00:00 +0000", "Antarctica/Troll"},
    // Values no panel writes.
    {"an unknown interval never runs", 3, 0, 0, 0, "2026-12-09 10:00 +0100", ""},
    {"a negative interval never runs", -1, 0, 0, 0, "2026-12-09 10:00 +0100", ""},
    {"an hour position past the list is the last", kDaily, 0, 40, 0, "2026-12-09 10:00 +0100",
     "2026-12-09 12:00:00 +0100"},
    {"a negative hour position is the first", kDaily, 0, -9, 0, "2026-12-09 10:00 +0100",
     "2026-12-10 01:00:00 +0100"},
};

INSTANTIATE_TEST_SUITE_P(Cases, NextRunTime, ::testing::ValuesIn(kCases), test::CaseName{});

TEST(NextRunTimeText, ShowsTheZoneOffset) {
    test::ScopedTimeZone zone("Europe/Berlin");
    // Seconds are kept, and the offset follows the zone's rule for the date: +0100 in December and
    // +0200 in July for Berlin.
    EXPECT_EQ(scheduleTimeText(instant("2026-12-06 13:45 +0100") + 12), "2026-12-06 13:45:12 +0100");
    EXPECT_EQ(scheduleTimeText(instant("2026-07-06 13:45 +0200")), "2026-07-06 13:45:00 +0200");
}

// Whatever the day, hour and zone, a scheduled run never lies behind now: a timer armed for it
// would fire again at once, without end.
TEST(NextRunTimeSweep, IsAlwaysAheadAndWithinAMonth) {
    // Zones whose daylight-saving changes differ in size and in the minute they fall on, and UTC
    // with none.
    for (const char* zone :
         {"Europe/Berlin", "Australia/Lord_Howe", "Pacific/Chatham", "Antarctica/Troll", "UTC"}) {
        test::ScopedTimeZone tz(zone);
        for (std::int64_t interval : {kDaily, kWeekly, kMonthly}) {
            // The hours around the changes of daylight saving time, and the ends of the day.
            for (std::int64_t position : {0, 1, 2, 13, 23}) {
                ScheduleRecord r;
                r.interval = interval;
                // Position 13 gives hour 1 with ampm 1, which is 14:00; position 23 gives hour 11
                // with ampm 1, which is 24:00.
                r.hour = position % 12;
                r.ampm = position / 12;
                // Monthly records cycle through days 7 to 9, the 1st, 15th and 28th; daily and
                // weekly ones use weekdays 0 to 6.
                r.day = interval == kMonthly ? 7 + position % 3 : position % 7;
                // Every 17 hours through a year, so every hour of the day and every weekday come up.
                for (std::time_t now = instant("2026-01-01 00:17 +0000");
                     now < instant("2027-01-01 00:00 +0000"); now += 17 * 3600) {
                    const auto next = nextRunTime(r, now);
                    ASSERT_TRUE(next.has_value()) << zone << " " << scheduleTimeText(now);
                    ASSERT_GT(*next, now) << zone << " " << scheduleTimeText(now);
                    // The longest wait between monthly dates is 31 days, so 32 days leaves room
                    // for an hour moved by a daylight-saving change.
                    ASSERT_LE(*next - now, 32 * 24 * 3600) << zone << " " << scheduleTimeText(now);
                }
            }
        }
    }
}

}  // namespace
}  // namespace korvane
