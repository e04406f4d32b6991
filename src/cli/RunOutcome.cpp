// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/RunOutcome.h"

#include "cli/ShellQuote.h"
#include "platform/Paths.h"
#include "shred/freespace/FreeSpaceFill.h"

namespace korvane::cli {
namespace {

// whereItIsNow takes a holding folder's name as this prefix, then anything, then the ")/" that
// closes the name.
constexpr std::string_view kHoldingFolderPrefix = "Korvane X Items (";

// An item whose name shredding failed was put back where it was: a path the engine noted inside
// the item's holding folder now lies beside the holding folder, in the item's own folder.
std::string whereItIsNow(const std::string& path, const EntryReport& e) {
    // Only NotShredded items were put back, so for any other result the path stays. Example: entry
    // /a/b/f with a problem at "/a/b/Korvane X Items (3)/f/x" matches the prefix, the text after
    // ")/" is "f/x", and the path becomes "/a/b/f/x".
    if (e.result != EntryResult::NotShredded) return path;
    const std::string holding = appendPath(parentPath(e.entry), std::string(kHoldingFolderPrefix));
    if (path.compare(0, holding.size(), holding) != 0) return path;
    const auto end = path.find(")/", holding.size());
    if (end == std::string::npos) return path;
    return appendPath(parentPath(e.entry), path.substr(end + 2));
}

std::string problemLine(const ShredProblem& p) {
    // Indented two spaces under its entry's heading; the reason is added only when there is one.
    std::string line = "  " + shellQuoted(p.path) + ": " + p.what;
    if (!p.reason.empty()) line += ": " + p.reason;
    return line;
}

std::string moreNames(int count) {
    return std::to_string(count) + (count == 1 ? " more name" : " more names");
}

// The heading of an entry that was not (fully) destroyed, or "" for one that was.
std::string heading(const EntryReport& e, bool interrupted) {
    // Incomplete has its own wording. The other results that are not destroyed share "not
    // shredded" or "free space not shredded" with a note of why, and NotReached tells an interrupt
    // apart from a run that stopped for another reason.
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
    // Reached only by a value outside the enum.
    return what + ": " + entry;
}

// Each place where a volume keeps data gives a notice with its own kind. A value outside the enum
// gives an empty notice.
RunNotice keptNotice(const KeptMetadata& kept) {
    const std::string volume = shellQuoted(kept.mountPoint);
    switch (kept.where) {
        case KeptIn::FreeSpace:
            return {"names-in-free-space", kept.mountPoint,
                    "names of shredded items may remain in the free space of " + volume +
                        " until it is shredded (korvane freespace " + volume + ")"};
        case KeptIn::FreedInodes:
            return {"attribute-values-in-freed-inodes", kept.mountPoint,
                    "attribute values of shredded items may remain in the freed inodes of " + volume +
                        ", which shredding its free space does not reach"};
        case KeptIn::Metadata:
            return {"kept-in-metadata", kept.mountPoint,
                    volume +
                        ": btrfs keeps names, attribute values and small files' contents inside its "
                        "metadata; the free-space shredding cannot reach them"};
        case KeptIn::DeletedEntries:
            return {"names-in-deleted-entries", kept.mountPoint,
                    "names of shredded items may remain in deleted entries of the folders on " + volume};
    }
    return {};
}

}  // namespace

// "not-reached" also covers any value outside the enum.
const char* resultName(EntryResult result) {
    switch (result) {
        case EntryResult::Destroyed:
            return "destroyed";
        case EntryResult::Incomplete:
            return "incomplete";
        case EntryResult::NotShredded:
            return "not-shredded";
        case EntryResult::Declined:
            return "declined";
        case EntryResult::NotReached:
            break;
    }
    return "not-reached";
}

RunOutcome describeRun(const RunReport& report, const RunFacts& facts) {
    RunOutcome out;
    for (const EntryReport& e : report.entries) {
        EntryOutcome entry{e.entry, e.volume, e.result, {}};
        // Each problem is copied so that its path can be rewritten to where the item lies now; the
        // report itself stays unchanged.
        for (ShredProblem p : e.problems) {
            p.path = whereItIsNow(p.path, e);
            entry.problems.push_back(std::move(p));
        }
        // Only the volume entry named as the cancelled fill, and only when the engine called it
        // Destroyed or Incomplete, is downgraded. The other results already say that it was not
        // done.
        if (e.volume && e.entry == facts.cancelledFill &&
            (e.result == EntryResult::Destroyed || e.result == EntryResult::Incomplete)) {
            // The engine counts a fill that ended as done, however it ended.
            entry.result = EntryResult::Incomplete;
            entry.problems.push_back({e.entry, "free space not overwritten", 0,
                                      "the fill was cancelled before the volume was full"});
        }
        // Only file entries are checked, and only when a stillThere check was given.
        const bool there = !e.volume && facts.stillThere && facts.stillThere(e.entry);
        // heading() reads a copy that carries the possibly downgraded result, so a cancelled fill
        // gets the "free space not fully shredded" heading rather than none.
        EntryReport judged = e;
        judged.result = entry.result;
        std::string head = heading(judged, facts.interrupted);
        // A destroyed entry found still on disk is reported with its own two lines, and the loop
        // moves on, so the names-outside check below never runs for it.
        if (head.empty() && there) {
            // The engine thought it done, yet something is at the entry's path: never say destroyed.
            entry.result = EntryResult::Incomplete;
            entry.problems.push_back({e.entry, "still there after the run", 0, ""});
            out.lines.push_back("not fully destroyed: " + shellQuoted(e.entry));
            out.lines.push_back(problemLine(entry.problems.back()));
            out.everythingDestroyed = false;
            out.entries.push_back(std::move(entry));
            continue;
        }
        if (!head.empty()) {
            // The reserve a fill could not reach has a sentence of its own that names the volume.
            std::vector<std::string> details;
            for (const ShredProblem& p : entry.problems) {
                if (p.what == kReserveNotOverwritten) {
                    out.lines.push_back(p.reason);
                } else if (p.what == kFillCancelled) {
                    // The run says that it cancelled the fill, once, in its own words.
                    continue;
                } else {
                    details.push_back(problemLine(p));
                }
            }
            // The heading is left out only for an Incomplete entry whose every problem was a
            // reserve sentence or a cancelled fill, because the lines already pushed stand for it.
            // A NotShredded entry with no problems still gets its heading.
            if (!details.empty() || entry.result != EntryResult::Incomplete || entry.problems.empty()) {
                out.lines.push_back(head);
                out.lines.insert(out.lines.end(), details.begin(), details.end());
            }
            out.everythingDestroyed = false;
        }
        // Judged on the engine's own result. A file it removed, fully or not, whose data has other
        // names outside the run is made Incomplete. For example, a count of 2 gives "its data has
        // 2 more names outside what you chose".
        const bool nameRemoved =
            !e.volume && (e.result == EntryResult::Destroyed || e.result == EntryResult::Incomplete);
        const auto outside = facts.namesOutside.find(e.entry);
        if (nameRemoved && !there && outside != facts.namesOutside.end() && outside->second > 0) {
            const std::string why = "its data has " + moreNames(outside->second) +
                                    " outside what you chose; only this name was removed";
            out.lines.push_back(shellQuoted(e.entry) + ": not overwritten: " + why);
            entry.result = EntryResult::Incomplete;
            entry.problems.push_back({e.entry, "not overwritten", 0, why});
            out.everythingDestroyed = false;
        }
        out.entries.push_back(std::move(entry));
    }
    // Journal, kept-metadata, nested and name-only notices come after all entries and never change
    // everythingDestroyed.
    for (const std::string& mountPoint : report.namesInJournal) {
        const std::string volume = shellQuoted(mountPoint);
        out.notices.push_back({"names-in-journal", mountPoint,
                               "names of shredded items may remain in the journal of " + volume +
                                   " until its free space is shredded (korvane freespace " + volume + ")"});
    }
    for (const KeptMetadata& kept : report.keptMetadata) out.notices.push_back(keptNotice(kept));
    // Nested entries and name-only removals concern no single volume, so their notices carry an
    // empty mount point.
    for (const NestedEntry& n : report.nestedEntries)
        out.notices.push_back({"inside-another-item",
                               {},
                               shellQuoted(n.entry) + " lies inside " + shellQuoted(n.holder) +
                                   ": it goes with that item, not as an item of its own"});
    for (const ShredProblem& p : report.namesOnly)
        out.notices.push_back(
            {"name-only", {}, shellQuoted(p.path) + ": " + p.reason + ": only its name was removed"});
    return out;
}

}  // namespace korvane::cli
