#include "engine/Progress.h"

#include <algorithm>
#include <cstdio>
#include <utility>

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
                          run.mDeepPathSize};
}

DisplayFields progressFields(const ProgressRecord& record) {
    DisplayFields fields;
    fields.bar = std::max(0.0, record.pcn);
    char text[64];
    std::snprintf(text, sizeof text, "%2.2f%%", fields.bar);
    fields.percent = text;
    fields.total = std::to_string(record.total);
    fields.done = std::to_string(record.bytes);
    fields.totalBytes = record.total;
    fields.doneBytes = record.bytes;
    return fields;
}

void showProgress(FileAccess& engine, const ProgressRecord& record) {
    engine.display().takeProgress(progressFields(record), engine.mainThread());
}

void postProgressLabel(FileAccess& engine, std::string text) { engine.postLabel(std::move(text)); }

}  // namespace korvane
