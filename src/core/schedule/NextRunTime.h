// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// When the schedule runs next, in local time, and the text form of a run's time.

#include <ctime>
#include <optional>
#include <string>

#include "schedule/ScheduleRecord.h"
#include "schedule/WallClock.h"

namespace korvane {

// The hour of the day a daily run starts, 1..24 (24: the midnight that ends the day). Weekly and
// monthly runs start an hour later (2..25). Positions outside the lists read as their nearest
// end, so that no stored value can name an hour that is already behind us.
int dailyRunHour(const ScheduleRecord& record);

// The next run strictly after now, by calendar arithmetic in the local time zone: days are
// calendar days, an hour of 24 or 25 falls on the next day. Where daylight saving time skips
// the target hour, the run is at the moment the clock jumps over it (also where the jump is
// not a whole hour long, or not on a whole hour); where the hour occurs twice, at its first
// occurrence, and once that has passed, on the next day (week, month). nullopt for an interval
// other than daily, weekly or monthly: such a record never runs (and so never runs again at
// once).
std::optional<std::time_t> nextRunTime(const ScheduleRecord& record, std::time_t now);

// "2026-12-06 13:45:12 +0100": the form of "D_LastTime" and of the shown next run.
std::string scheduleTimeText(std::time_t when);

}  // namespace korvane
