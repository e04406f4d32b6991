// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "cli/ScheduleText.h"

namespace korvane::cli {
namespace {

struct HourCase {
    const char* text;
    int dailyHour;  // 0: refused
};

// Each accepted spelling must survive the trip through the stored fields: parseHour gives a
// 12-hour pair (hour 0 to 11, ampm 0 or 1), and dailyRunHour turns it back into 1 to 24. For
// example "12am" and "midnight" both give 24, and "noon" and "12pm" both give 12.
TEST(ScheduleText, HoursMapToTheListPositionsOfTheirHour) {
    const HourCase cases[] = {
        {"1", 1},   {"1am", 1},    {"11am", 11},  {"12pm", 12}, {"noon", 12},     {"12", 12}, {"1pm", 13},
        {"13", 13}, {"13:00", 13}, {"11 PM", 23}, {"12am", 24}, {"midnight", 24}, {"24", 24}, {"0", 0},
        {"25", 0},  {"13pm", 0},   {"0am", 0},    {"", 0},      {"1x", 0},        {"123", 0},
    };
    for (const HourCase& c : cases) {
        const auto parsed = parseHour(c.text);
        if (c.dailyHour == 0) {
            // The continue matters here: parsed.value() below would be read from a refused result.
            EXPECT_FALSE(parsed) << c.text;
            continue;
        }
        ASSERT_TRUE(parsed) << c.text;
        ScheduleRecord r;
        r.hour = parsed.value().hour;
        r.ampm = parsed.value().ampm;
        EXPECT_EQ(dailyRunHour(r), c.dailyHour) << c.text;
        // Whatever the spelling, the stored pair stays in the list ranges, so "13:00" is kept as a
        // pm hour and not as 13.
        EXPECT_TRUE(r.hour >= 0 && r.hour <= 11 && (r.ampm == 0 || r.ampm == 1)) << c.text;
    }
}

// Days take weekday names or prefixes, numbered Sunday 0 to Saturday 6. The only month days
// accepted are the 1st, 15th and 28th, as digits or ordinals, so "2nd" and the ambiguous "s" are
// refused. Words are matched in any letter case.
TEST(ScheduleText, DaysIntervalsAndDisksTakeTheirWords) {
    EXPECT_EQ(parseDay("Sunday").value(), 0);
    EXPECT_EQ(parseDay("sat").value(), 6);
    EXPECT_EQ(parseDay("1st").value(), kFirstMonthDay);
    EXPECT_EQ(parseDay("15").value(), kFifteenthMonthDay);
    EXPECT_EQ(parseDay("28th").value(), kTwentyEighthMonthDay);
    EXPECT_FALSE(parseDay("2nd"));
    EXPECT_FALSE(parseDay("s"));
    EXPECT_EQ(parseInterval("Monthly").value(), kMonthly);
    EXPECT_FALSE(parseInterval("yearly"));
    EXPECT_EQ(parseDisks("others").value(), kOtherLocalDisks);
    EXPECT_EQ(parseDisks("ALL").value(), kAllDisks);
    EXPECT_EQ(parseDisks("xyz").error().message,
              "'xyz' is not a value for --disks: it takes none, startup, others, local or all");
}

}  // namespace
}  // namespace korvane::cli
