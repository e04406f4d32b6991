// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the command line says at the end of a run: for each entry that was not fully destroyed,
// the entry, what was left and the system's reason, from the engine's run report, and the exit
// status that follows. The same outcome, entry by entry, is what --json gives scripts.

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
    // The volume entry whose fill the user cancelled: its free space was not all overwritten.
    std::string cancelledFill;
};

// What became of one entry: the engine's result, made worse where the disk says otherwise (the
// entry is still there, its data lives on under other names), with every problem, each path as
// it is named now.
struct EntryOutcome {
    std::string entry;
    bool volume = false;
    EntryResult result = EntryResult::NotReached;
    std::vector<ShredProblem> problems;
};

// What a file system keeps of the run's work out of its reach. Said, not counted against the
// run: the items themselves were destroyed.
struct RunNotice {
    std::string kind;        // "names-in-journal", "names-in-free-space", ...
    std::string mountPoint;  // the volume concerned
    std::string text;        // the sentence for people, without the "korvane: " prefix
};

struct RunOutcome {
    std::vector<EntryOutcome> entries;  // in the report's order
    std::vector<std::string> lines;     // without the "korvane: " prefix
    std::vector<RunNotice> notices;
    bool everythingDestroyed = true;
};

RunOutcome describeRun(const RunReport& report, const RunFacts& facts);

// "destroyed", "incomplete", "not-shredded", "declined", "not-reached".
const char* resultName(EntryResult result);

}  // namespace korvane::cli
