// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What runs that were killed or crashed left on the volumes, met at korvane's start: in this one
// place, for every command. Only a command that is about to shred free space gives it back; any
// other (a dry run, `volumes` as TAB completion runs it) only says it is there and which
// command gives it back, and touches nothing.

#include "cli/CommandLine.h"

namespace korvane::cli {

// Whether the command line is one that shreds free space now: `freespace` (not a dry run) and
// `schedule run`.
bool shredsFreeSpaceNow(const CommandLine& line);

// Gives back or names the leftovers on standard error, as the command line allows.
void attendToLeftovers(const CommandLine& line);

}  // namespace korvane::cli
