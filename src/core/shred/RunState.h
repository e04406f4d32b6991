// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The working state of one run of the item driver. Runs may overlap on the one engine (a file
// run beside a free-space run, two file runs); each keeps its own buffer, counters and answers
// here, so one run's passes, progress and alerts never mix with another's.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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
    // A scheduled run: nobody watches it. It answers its own confirmations as "Yes to all",
    // leaving the process-wide flag, which a manual run beside it reads, as it is; and it
    // treats volumes only.
    bool scheduled = false;
    std::string savedLabel;  // label to give back to a free-space run at the end
    std::string fillNote;    // what the fill under way could not reach, said at its end
    std::string endLabel;    // the label a run leaves when it ends (what a fill missed)
    RunReport report;        // what became of each entry, for the front end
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
};

}  // namespace korvane
