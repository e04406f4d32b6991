// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Wraps a jbd2 journal: metadata-only work, committed, until at least a whole journal's worth of
// blocks has gone through it, so that every older block of the journal (copies of directory
// blocks that held names) has been overwritten.
//
// The work is in a scratch folder of our own: a set of empty folders, each holding one name of
// a single empty file, and that name renamed in every folder between commits (syncfs). Every
// folder has a block of its own, which is metadata and therefore goes through the journal, and
// every commit carries each folder's block once: counting one journal block per folder per commit
// is a lower bound of what was committed (inode table, bitmaps, descriptor and commit blocks
// come on top), so the journal has surely wrapped when the count reaches its size. Where the
// file system shows how far its log has gone (xfs), that is counted instead. No file data is
// written; the scratch folder and everything in it are gone when the call returns.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/Result.h"
#include "volumes/JournalFacts.h"

namespace korvane {

inline constexpr const char* kJournalScratchPrefix = "Korvane X Journal";

struct WrapRequest {
    using Clock = std::chrono::steady_clock;

    std::string folder;  // where the scratch folder is made; on the journaled file system
    dev_t device = 0;    // that file system (st_dev): a folder elsewhere is refused
    std::int64_t targetBlocks = 0;
    // How many blocks the log has written since the call began, where the file system says it
    // (xfs's log head); nullopt when it cannot be read. Without it, the lower bound is counted.
    std::function<std::optional<std::int64_t>()> measured;
    // Long names each folder holds besides the renamed one: xfs keeps a folder of a few short
    // names inside its inode, and logs far less per rename than for a folder with a block.
    int paddingNames = 0;
    // Give up as soon as the cost measured so far says the whole wrap would take longer.
    std::optional<std::chrono::nanoseconds> budget;
    std::function<bool()> cancelled;                       // asked between steps
    std::function<void(std::int64_t committed)> progress;  // after each commit
    std::function<Clock::time_point()> now = Clock::now;
};

enum class WrapOutcome { Wrapped, OverBudget, Cancelled, Failed };

struct WrapResult {
    WrapOutcome outcome = WrapOutcome::Failed;
    std::int64_t committedBlocks = 0;  // journal blocks surely committed (a lower bound)
    std::chrono::nanoseconds elapsed{};
    Error error;  // why, when Failed
};

WrapResult wrapJournal(const WrapRequest& request);

// The request that wraps the journal or log of facts through a scratch folder in folder: its
// size, and for an xfs log how far it has gone, read from the kernel.
WrapRequest wrapRequestFor(const JournalFacts& facts, std::string folder);

// Folders made per commit: large enough that the commit's flush is shared by many blocks, small
// enough that a nearly full file system has room and a cancel is noticed soon.
std::int64_t wrapBatchSize(std::int64_t targetBlocks);

}  // namespace korvane
