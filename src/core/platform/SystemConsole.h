// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Lines the user need not see go to the system console: one line on standard error, which the
// desktop session's journal keeps. Operations that write such lines take the sink as a
// parameter so that tests can read what was said.

#include <functional>
#include <string>

namespace korvane {

using ConsoleSink = std::function<void(const std::string& line)>;

// Writes the line and a line end to standard error in one write, so lines from several threads
// do not interleave.
void writeConsoleLine(const std::string& line);

inline ConsoleSink systemConsole() { return writeConsoleLine; }

}  // namespace korvane
