// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "ScheduleTestSupport.h"
#include "schedule/DueRun.h"
#include "schedule/NextRunTime.h"

namespace korvane {
namespace {

using test::instant;

// Checks the two steps that decide whether a scheduled run is due. parseScheduleTime turns the
// stored text form (date, time to the second and a signed four-digit zone offset) into an instant.
// runIsDue compares a record's last-run and last-change texts with the current instant and, when
// given, the moment the windows' timer was armed. The due cases run under a fixed Berlin zone so
// the daily moment falls at a known instant.
TEST(ScheduleTime, ReadsTheTextForm) {
    struct Row {
        const char* text;
        const char* minute;
        int seconds;
    };
    for (const Row& row : {Row{"2026-09-27 03:45:00 +1345", "2026-09-27 03:45 +1345", 0},
                           Row{"2026-04-05 02:50:10 +1245", "2026-04-05 02:50 +1245", 10},
                           Row{"2026-03-29 01:00:59 -0330", "2026-03-29 01:00 -0330", 59}}) {
        const auto when = parseScheduleTime(row.text);
        ASSERT_TRUE(when.has_value()) << row.text;
        // Each row is a whole-minute instant plus its seconds, so "02:50:10 +1245" must equal the
        // "02:50 +1245" minute plus 10.
        EXPECT_EQ(*when, instant(row.minute) + row.seconds) << row.text;
    }
    // Rejected forms: the Never marker, text with no zone offset, a thirteenth month, trailing
    // words after the offset, and an offset sign other than + or -.
    for (const char* text : {"Never", "", "2026-12-13 01:00:00", "2026-13-01 01:00:00 +0000",
                             "2026-12-13 01:00:00 +0000 and more", "2026-12-13 01:00:00 *0100"})
        EXPECT_FALSE(parseScheduleTime(text).has_value()) << text;
}

struct DueCase {
    const char* what;
    const char* lastTime;     // "D_LastTime"
    const char* changedTime;  // "D_ChangedTime"
    const char* now;
    bool due;
    const char* since = nullptr;  // when the windows' timer was armed
};

class DueRun : public ::testing::TestWithParam<DueCase> {};

// Daily at 03:00 in Berlin: the moments of 12 and 13 December are 03:00 +0100.
TEST_P(DueRun, WhenAMomentHasComeSinceTheLastRunOrChange) {
    const DueCase& c = GetParam();
    test::ScopedTimeZone zone("Europe/Berlin");
    ScheduleRecord r;
    // Hour position 2 is the 03:00 slot, as positions count from 01:00 in the NextRunTime cases.
    r.hour = 2;
    r.specificDisks = {{"Backup", "", ""}};
    r.lastTime = c.lastTime;
    r.changedTime = c.changedTime;
    // A null since becomes nullopt, so only the timer cases pass an arm time to runIsDue.
    const auto since = c.since ? std::optional<std::time_t>(instant(c.since)) : std::nullopt;
    EXPECT_EQ(runIsDue(r, instant(c.now), since), c.due);
}

const DueCase kCases[] = {
    {"never ran, changed before the moment", "Never", "2026-12-12 18:00:00 +0100", "2026-12-13 03:10 +0100",
     true},
    {"never ran, changed after the moment", "Never", "2026-12-13 03:30:00 +0100", "2026-12-13 04:10 +0100",
     false},
    {"never ran, a missed moment is caught up", "Never", "2026-12-10 18:00:00 +0100",
     "2026-12-13 09:00 +0100", true},
    {"ran before the last moment", "2026-12-12 03:20:00 +0100", "2026-12-01 10:00:00 +0100",
     "2026-12-13 03:05 +0100", true},
    {"ran after the last moment", "2026-12-13 03:20:00 +0100", "2026-12-01 10:00:00 +0100",
     "2026-12-13 04:05 +0100", false},
    {"ran before the moment, which has not come", "2026-12-12 03:20:00 +0100", "", "2026-12-13 02:59 +0100",
     false},
    {"days off: one run for the moments missed", "2026-12-01 03:20:00 +0100", "", "2026-12-13 12:00 +0100",
     true},
    {"clock set back a little since the run", "2026-12-13 03:20:00 +0100", "", "2026-12-13 03:05 +0100",
     false},
    {"clock set back a day: the run's time means nothing", "2026-12-14 03:20:00 +0100", "",
     "2026-12-13 03:05 +0100", true},
    {"clock set back a day, no moment lately", "2026-12-14 03:20:00 +0100", "", "2026-12-13 10:00 +0100",
     false},
    {"nothing known: a moment within the grace", "Never", "", "2026-12-13 04:10 +0100", true},
    {"nothing known: no moment within the grace", "Never", "", "2026-12-13 09:00 +0100", false},
    {"the windows' timer late after a suspend", "Never", "", "2026-12-13 09:00 +0100", true,
     "2026-12-12 22:00 +0100"},
    {"the windows' timer after another run for the moment", "2026-12-13 03:01:00 +0100", "",
     "2026-12-13 03:02 +0100", false, "2026-12-12 22:00 +0100"},
};

INSTANTIATE_TEST_SUITE_P(Cases, DueRun, ::testing::ValuesIn(kCases), test::CaseName{});

TEST(DueRunUnscheduled, IsNeverDue) {
    ScheduleRecord r;
    r.lastTime = "2026-01-01 00:00:00 +0000";
    // Without the disks and hour the due cases set, the record is expected not to be due, even
    // with a last run nearly a year before now.
    EXPECT_FALSE(runIsDue(r, instant("2026-12-13 03:05 +0100")));
}

}  // namespace
}  // namespace korvane
