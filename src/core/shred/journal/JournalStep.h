// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The journal's step of a run (older name: JournalStep).
//
// The journal's part in a run: after a free-space fill on a file system with a jbd2 journal or
// an xfs log, that is wrapped in full; after a run of items that shredded names on a file system
// with a jbd2 journal it is wrapped when that costs less than the journal budget, and otherwise
// the run says that the names may remain in the journal until that volume's free space is
// shredded. What other file systems keep of names out of reach is said: xfs's freed folder
// blocks and inodes, btrfs's metadata (after a fill), FAT's deleted entries.

#include <string>

#include "shred/Activity.h"
#include "shred/RunState.h"
#include "shred/ShredContext.h"
#include "shred/journal/JournalWrapper.h"
#include "volumes/JournalFacts.h"

namespace korvane {

class JournalStep {
public:
    JournalStep(ShredContext& context, RunState& run) : context_(context), run_(run) {}

    // Names were shredded in folder (the parent of an item), and the item is about to be
    // removed: the folder blocks that now hold the random names are written to their places
    // first, and the file system's journal, which holds the old copies, is remembered for the
    // end of the run.
    // attributeValues: the item's files had user attribute values.
    void namesShredded(const std::string& folder, bool attributeValues = false);
    // After the fill files of entry (a volume's free-space path) have been removed. The
    // free-space cancel request stops it.
    void afterFill(const std::string& entry);
    // At the end of a run of items. Answers what the run leaves in journals, if anything.
    std::optional<LeftUndone> afterItems();

private:
    WrapResult wrap(const JournalFacts& facts, const std::string& folder, const std::string& title,
                    std::optional<std::chrono::nanoseconds> budget, bool cancellable);
    void namesMayRemain(const std::string& mountPoint, const std::string& title);
    void kept(KeptIn where, const std::string& mountPoint, const std::string& title);
    void wrapJbd2AfterItems(const RunState::NamesInJournal& note, std::vector<std::string>& left);

    ShredContext& context_;
    RunState& run_;
};

// What a free-space entry's report says when its journal could not be overwritten.
inline constexpr const char* kJournalNotOverwritten = "journal not overwritten";

// The log line of a journal that was not wrapped.
std::string namesMayRemainText(const std::string& title);
// The log line of what a file system keeps out of a run's reach.
std::string keptText(KeptIn where, const std::string& title);
// File systems that keep a renamed or removed file's old long name in a deleted entry of its
// folder.
bool keepsDeletedEntries(const std::string& fsType);

}  // namespace korvane
