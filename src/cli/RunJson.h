// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What --json writes on standard output for a run: one object per line for each entry, in the
// order the entries were given, then the totals. korvane(1) documents every member.

#include <optional>
#include <string>
#include <vector>

#include "cli/RunOutcome.h"
#include "shred/RunReport.h"

namespace korvane::cli {

std::string problemJson(const ShredProblem& problem);
std::string noticeJson(const RunNotice& notice);

// What the run did to one entry, as --json says it.
struct EntryJson {
    std::string given;  // as the user named it
    std::string entry;  // what the engine was given
    bool volume = false;
    std::string result;                 // resultName(), or "missing", "not-mounted"
    std::optional<std::int64_t> bytes;  // data as found, or free space to fill
    std::optional<std::int64_t> bytesOverwritten;
    std::vector<ShredProblem> problems;
    std::vector<RunNotice> notices;  // what the entry's volume keeps of it
};
std::string entryJson(const EntryJson& entry);

struct TotalsJson {
    std::size_t entries = 0;
    std::size_t destroyed = 0;
    std::int64_t bytes = 0;             // of the entries destroyed
    std::int64_t bytesOverwritten = 0;  // of every entry, as far as known
    double seconds = 0;
    bool interrupted = false;
    bool complete = false;  // every entry destroyed: exit status 0
    std::vector<RunNotice> notices;
};
std::string totalsJson(const TotalsJson& totals);

// The last object of --progress=json: how the run ended, with the status korvane then exits
// with (128 + the signal when an interrupt ends it).
std::string endJson(const TotalsJson& totals, int exitStatus);

// The bytes of an entry that were overwritten, where its result tells them: all of its data
// when it was destroyed, none when it was never begun. Anything in between is not known.
std::optional<std::int64_t> bytesOverwrittenFor(std::optional<std::int64_t> bytes, EntryResult result);

}  // namespace korvane::cli
