// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One line of the activity log: the local time stamp, a blank, the event's text, CR LF.

#include <ctime>
#include <functional>
#include <string>
#include <string_view>

namespace korvane {

// The wall clock the log stamps its lines with; tests hand in a fixed one.
using LogClock = std::function<std::time_t()>;
LogClock systemLogClock();

// The time in the machine's local time zone as "2024-03-05 14:07:09 +0100".
std::string logTimeStamp(std::time_t when);

// Appends "<stamp> <text>\r\n". The text goes in as it is (line breaks and all), except that
// bytes that are not UTF-8 become U+FFFD, so the log stays UTF-8 text.
void appendLogLine(std::string& log, std::time_t when, std::string_view text);

}  // namespace korvane
