// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Progress of a run: the worker builds a record per chunk from the run's counters and hands it
// to the display through the engine (ShredContext::showProgress), which waits only until the
// display has taken it.

#include <cstdint>

#include "shred/RunProgress.h"
#include "shred/RunState.h"

namespace korvane {

struct ProgressRecord {
    double pcn = 0;             // percentage, 0 to 100
    std::int64_t bytes = 0;     // mDeepShreddedSize
    std::int64_t total = 0;     // mDeepPathSize
    ProgressFigures figures{};  // the run's honest figures, which the front ends show
};

// done × 100 / total in double precision, capped at 100; a total of 0 gives 100.
double progressPercent(std::int64_t done, std::int64_t total);
// The record of a run's counters and figures as they stand.
ProgressRecord progressRecordOf(const RunState& run);

}  // namespace korvane
