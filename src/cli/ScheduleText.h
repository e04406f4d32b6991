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
#include "schedule/ScheduleRunner.h"
#include "schedule/UserTimer.h"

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

// "on" or "off" for --timer.
Result<bool> parseTimer(std::string_view text);

// The record, one "Name: value" line each, with the next run (or the hint) computed for now.
std::string describeSchedule(const ScheduleRecord& record, const std::vector<SpecificDisk>& disks,
                             std::time_t now);
// "Timer:           on ...": whether the systemd timer runs the schedule while the windows are
// closed.
std::string timerLine(const UserTimerState& state);

// Refusals of "set".
std::string addNotMountedText(const std::string& operand);
std::string ambiguousNameText(const std::string& name, const std::vector<std::string>& mountPoints);
std::string noIdentityText(const std::string& name, const std::string& mountPoint);
std::string notChosenText(const std::string& operand);
std::string ambiguousChosenText(const std::string& name, const std::vector<std::string>& mountPoints);
std::string timerNotSwitchedText(bool on, const std::string& why);

// What "run" says.
std::string nothingScheduledText();
std::string notDueText();
std::string anotherRunText();
std::string noVolumeMountedText();
std::string lockProblemText(const std::string& problem);
// One line per volume of the run, on standard output: what became of it.
std::string volumeOutcomeLine(const ScheduledVolume& volume);
// What a volume left undone and why, for standard error (without "korvane: ").
std::vector<std::string> volumeProblemLines(const ScheduledVolume& volume);
std::string notReachedText(const ScheduledVolume& volume, bool busy);

}  // namespace korvane::cli
