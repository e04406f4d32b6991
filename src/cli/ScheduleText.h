// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The schedule in words: the values "korvane schedule set" takes, and the record as a person
// reads it.

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Result.h"
#include "schedule/NextRunTime.h"
#include "schedule/RunVolumes.h"
#include "schedule/ScheduleRecord.h"

namespace korvane::cli {

// "daily", "weekly", "monthly".
Result<std::int64_t> parseInterval(std::string_view text);
// A weekday ("sunday", "sun", any letter case) or a day of the month ("1st", "15th", "28th",
// also "1", "15", "28"): the "D_Day" position.
Result<std::int64_t> parseDay(std::string_view text);
// The hour of a daily run: "1" to "24" (24 is the midnight that ends the day), "1am" to
// "11am", "12pm" or "noon", "1pm" to "11pm", "12am" or "midnight". Sets position and half.
struct HourPositions {
    std::int64_t hour;  // "D_Hour"
    std::int64_t ampm;  // "D_AMPM"
};
Result<HourPositions> parseHour(std::string_view text);
// "none", "startup", "others", "local", "all": the "D_Disk" position.
Result<std::int64_t> parseDisks(std::string_view text);

std::string intervalWord(std::int64_t interval);
std::string dayWord(std::int64_t day);
// "01:00", "13:00", "24:00 (midnight)", for the hour of a daily run.
std::string hourWords(const ScheduleRecord& record);
std::string disksWords(std::int64_t disk);

// The record, one "Name: value" line each, with the next run (or the hint) computed for now.
std::string describeSchedule(const ScheduleRecord& record, const std::vector<SpecificDisk>& disks,
                             std::time_t now);

}  // namespace korvane::cli
