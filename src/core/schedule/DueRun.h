// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether a scheduled run is due: a moment of the schedule has come since the schedule last ran
// or was last changed. A timer that looks every hour, a machine that slept through a moment, the
// windows and a systemd timer looking at the same record: one run for each moment, never two.

#include <ctime>
#include <optional>
#include <string>

#include "schedule/ScheduleRecord.h"

namespace korvane {

// How long after a moment a run still counts as on time when nothing says when the schedule
// last ran or changed, and how far a last run may lie ahead of the clock (the clock was set
// back a little) before it is taken for a clock that was wrong then: longer than the hour and
// the few minutes of randomized delay between two looks of the packaged timer.
inline constexpr std::time_t kDueGrace = std::time_t{2} * 60 * 60;

// "2026-12-06 13:45:12 +0100" as an instant; nullopt for "Never" or anything else.
std::optional<std::time_t> parseScheduleTime(const std::string& text);

// since: when the caller began to watch the clock for this record (the windows' timer was armed
// then), or nullopt.
bool runIsDue(const ScheduleRecord& record, std::time_t now, std::optional<std::time_t> since = std::nullopt);

}  // namespace korvane
