// SPDX-License-Identifier: GPL-3.0-or-later
#include "shred/Progress.h"

#include <algorithm>

namespace korvane {

double progressPercent(std::int64_t done, std::int64_t total) {
    // The done counter runs ahead of the total (a file joins the total only after its first
    // overwrite, and every overwrite lengthens it by a chunk), so the cap is the normal case.
    if (total == 0) return 100.0;
    const double pcn = static_cast<double>(done) * 100.0 / static_cast<double>(total);
    return std::min(pcn, 100.0);
}

ProgressRecord progressRecordOf(const RunState& run) {
    return ProgressRecord{progressPercent(run.mDeepShreddedSize, run.mDeepPathSize), run.mDeepShreddedSize,
                          run.mDeepPathSize, run.progress.figures()};
}

}  // namespace korvane
