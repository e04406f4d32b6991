// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/RunOutcome.h"

#include "cli/ShellQuote.h"
#include "platform/Paths.h"
#include "shred/freespace/FreeSpaceFill.h"

namespace korvane::cli {
namespace {

constexpr std::string_view kHoldingFolderPrefix = "Korvane X Items (";

// An item whose name shredding failed was put back where it was: a path the engine noted inside
// the item's holding folder now lies beside the holding folder, in the item's own folder.
std::string whereItIsNow(const std::string& path, const EntryReport& e) {
    if (e.result != EntryResult::NotShredded) return path;
    const std::string holding = appendPath(parentPath(e.entry), std::string(kHoldingFolderPrefix));
    if (path.compare(0, holding.size(), holding) != 0) return path;
    const auto end = path.find(")/", holding.size());
    if (end == std::string::npos) return path;
    return appendPath(parentPath(e.entry), path.substr(end + 2));
}

std::string problemLine(const ShredProblem& p, const EntryReport& e) {
    std::string line = "  " + shellQuoted(whereItIsNow(p.path, e)) + ": " + p.what;
    if (!p.reason.empty()) line += ": " + p.reason;
    return line;
}

std::string moreNames(int count) {
    return std::to_string(count) + (count == 1 ? " more name" : " more names");
}

// The heading of an entry that was not (fully) destroyed, or "" for one that was.
std::string heading(const EntryReport& e, bool interrupted) {
    const std::string entry = shellQuoted(e.entry);
    const std::string what = e.volume ? "free space not shredded" : "not shredded";
    switch (e.result) {
        case EntryResult::Destroyed:
            return {};
        case EntryResult::Incomplete:
            return (e.volume ? "free space not fully shredded: " : "not fully destroyed: ") + entry;
        case EntryResult::NotShredded:
            return what + ": " + entry;
        case EntryResult::Declined:
            return what + " (answered No): " + entry;
        case EntryResult::NotReached:
            return what + (interrupted ? " (interrupted): " : " (the run stopped before it): ") + entry;
    }
    return what + ": " + entry;
}

}  // namespace

RunOutcome describeRun(const RunReport& report, const RunFacts& facts) {
    RunOutcome out;
    for (const EntryReport& e : report.entries) {
        std::string head = heading(e, facts.interrupted);
        const bool nameRemoved =
            !e.volume && (e.result == EntryResult::Destroyed || e.result == EntryResult::Incomplete);
        if (head.empty() && !e.volume && facts.stillThere && facts.stillThere(e.entry)) {
            // The engine thought it done, yet something is at the entry's path: never say destroyed.
            head = "not fully destroyed: " + shellQuoted(e.entry);
            out.lines.push_back(head);
            out.lines.push_back("  " + shellQuoted(e.entry) + ": still there after the run");
            out.everythingDestroyed = false;
            continue;
        }
        if (!head.empty()) {
            // The reserve a fill could not reach has a sentence of its own that names the volume.
            std::vector<std::string> details;
            for (const ShredProblem& p : e.problems) {
                if (p.what == kReserveNotOverwritten) {
                    out.lines.push_back(p.reason);
                } else {
                    details.push_back(problemLine(p, e));
                }
            }
            if (!details.empty() || e.result != EntryResult::Incomplete || e.problems.empty()) {
                out.lines.push_back(head);
                out.lines.insert(out.lines.end(), details.begin(), details.end());
            }
            out.everythingDestroyed = false;
        }
        if (nameRemoved) {
            const auto outside = facts.namesOutside.find(e.entry);
            if (outside != facts.namesOutside.end() && outside->second > 0 &&
                !(facts.stillThere && facts.stillThere(e.entry))) {
                out.lines.push_back(shellQuoted(e.entry) + ": not overwritten: its data has " +
                                    moreNames(outside->second) +
                                    " outside what you chose; only this name was removed");
                out.everythingDestroyed = false;
            }
        }
    }
    return out;
}

}  // namespace korvane::cli
