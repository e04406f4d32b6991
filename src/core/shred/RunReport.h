// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What one run did to each entry of its list. The activity log keeps its own fixed lines; this is
// what a front end needs to say honestly what was destroyed and what was left, with the system's
// reason: a file whose data could not be overwritten, a name that could not be shredded, a
// folder that could not be removed, free space that could not be reached.

#include <string>
#include <utility>
#include <vector>

namespace korvane {

// One thing left undone, as specific as the engine knows it.
struct ShredProblem {
    std::string path;    // the file or folder concerned, as it is named now (it may carry a random name)
    std::string what;    // our words for what was not done, e.g. "not overwritten", "not removed"
    int code = 0;        // errno of the failing call, 0 when the reason is not a system error
    std::string reason;  // the system's description of code, or our own words when code is 0
};

enum class EntryResult {
    Destroyed,    // everything in it was overwritten, its names shredded and it was removed
    Incomplete,   // work was done, but something in it survives (see the problems)
    NotShredded,  // nothing was destroyed (name shredding failed and was undone, a refusal, ...)
    Declined,     // the user answered "No"
    NotReached,   // the run stopped before this entry (protected folder, busy fill, stop request)
};

struct EntryReport {
    std::string entry;    // as it was in the list
    bool volume = false;  // treated as a volume's free space
    EntryResult result = EntryResult::NotReached;
    std::vector<ShredProblem> problems;
    int cancelledAt = -1;  // a volume's fill the user cancelled: how far it had come, in percent
};

// Where a file system keeps names or attribute values that a run shredded, out of the run's
// reach. The item itself was destroyed: this is said, not counted against it.
enum class KeptIn {
    FreeSpace,       // xfs: freed folder blocks, until the volume's free space is shredded
    FreedInodes,     // xfs: short attribute values in freed inodes, which no fill reaches
    Metadata,        // btrfs: names, attribute values and small files' contents in its metadata
    DeletedEntries,  // FAT, exFAT: old names in the deleted entries of folders that stay
};

// An entry of the run that lay inside the folder of another entry: left out of the list, as the
// shredding of that folder reaches it.
struct NestedEntry {
    std::string entry;
    std::string holder;  // the entry whose folder holds it
};

struct KeptMetadata {
    std::string mountPoint;
    KeptIn where = KeptIn::FreeSpace;
};

struct RunReport {
    std::vector<EntryReport> entries;
    // Mount points whose journals may still hold names this run shredded: the journal was not
    // overwritten (too costly at the end of a run of items, cancelled, failed). Shredding that
    // volume's free space overwrites it.
    std::vector<std::string> namesInJournal = {};
    // What file systems keep of this run's names and attribute values out of its reach.
    std::vector<KeptMetadata> keptMetadata = {};
    // Entries left out as they lie inside another entry's folder; said once, not counted.
    std::vector<NestedEntry> nestedEntries = {};
    // Device nodes, pipes and sockets found inside the items: never written (their devices are
    // not the item's), only their names removed. Said, not counted against the item.
    std::vector<ShredProblem> namesOnly = {};

    // Once per volume and kind.
    void noteKept(KeptMetadata kept) {
        for (const KeptMetadata& k : keptMetadata)
            if (k.where == kept.where && k.mountPoint == kept.mountPoint) return;
        keptMetadata.push_back(std::move(kept));
    }

    // Records a problem against the entry under way (the last one begun).
    void noteProblem(ShredProblem problem) {
        if (!entries.empty()) entries.back().problems.push_back(std::move(problem));
    }
};

}  // namespace korvane
