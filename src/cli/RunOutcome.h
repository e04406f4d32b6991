// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the command line says at the end of a run: for each entry that was not fully destroyed,
// the entry, what was left and the system's reason, from the engine's run report, and the exit
// status that follows.

#include <map>
#include <string>
#include <vector>

#include "shred/RunReport.h"

namespace korvane::cli {

struct RunFacts {
    // Interrupted by the user: the entries not reached were stopped by the interrupt.
    bool interrupted = false;
    // Entries (absolute paths of single files) whose data has this many more names outside what
    // the user chose: removing the entry's name cannot destroy that data.
    std::map<std::string, int> namesOutside;
    // Whether an entry is still where it was after the run (the last word on "destroyed").
    bool (*stillThere)(const std::string& entry) = nullptr;
};

struct RunOutcome {
    std::vector<std::string> lines;  // without the "korvane: " prefix
    bool everythingDestroyed = true;
};

RunOutcome describeRun(const RunReport& report, const RunFacts& facts);

}  // namespace korvane::cli
