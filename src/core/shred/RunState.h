// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The working state of one run of the item driver. Runs may overlap on the one engine (a file
// run beside a free-space run, two file runs); each keeps its own buffer, counters and answers
// here, so one run's passes, progress and alerts never mix with another's.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "shred/Activity.h"
#include "shred/PatternBuffer.h"
#include "shred/RunProgress.h"
#include "shred/RunReport.h"

namespace korvane {

struct RunState {
    explicit RunState(ProcessRandom& random) : buffer(std::make_unique<PatternBuffer>(random)) {}

    std::unique_ptr<PatternBuffer> buffer;  // mBuffer and mOverwritePattern
    std::int64_t mDeepPathSize = 0;         // total bytes of the run
    std::int64_t mDeepShreddedSize = 0;     // bytes counted as overwritten
    RunProgress progress;                   // the figures a person reads (the two above run ahead)
    bool mRenameInProgress = false;         // name shredding of an item under way
    bool nameShreddingPhase = false;        // inside moveAndRename: the hook posts no success line
    bool confirmationFlag = false;          // once set, every later item of the run is confirmed
    // A scheduled run: nobody watches it. It answers its own confirmations as "Yes to all"
    // and treats volumes only.
    bool scheduled = false;
    // This run's "Yes to all": set by its answer, or by the front end's check box (any thread).
    // Another run never reads or clears it.
    std::atomic<bool> yesToAll{false};
    Activity savedActivity;        // to give back to a free-space run of another run at the end
    std::int64_t reserveLeft = 0;  // the reserve the fill under way could not reach, in bytes
    // As a process that may write the reserve: free space the fill under way could not reach, in
    // bytes, and why when known (the file system's reserve could not be lowered or put back).
    std::int64_t unreachedLeft = 0;
    std::string unreachedReason;
    std::vector<LeftUndone> leftUndone;  // what the run says it left when it ends
    RunReport report;                    // what became of each entry, for the front end
    // Where this run shredded names on a file system that keeps old copies of them (a journal
    // or log, freed folder blocks, deleted entries): a folder there, the file system (st_dev),
    // its mount point and kind.
    struct NamesInJournal {
        std::string folder;
        std::uint64_t device = 0;
        std::string mountPoint;
        std::string fsType = {};
        bool attributeValues = false;  // the item had user attribute values
    };
    std::vector<NamesInJournal> namesShreddedIn;
    // The user cancelled a free-space fill of this run.
    bool freeSpaceCancelled = false;
    int fillCancelledAt = -1;  // the fill under way was cancelled this far in, in percent
};

}  // namespace korvane
