// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/DisplayStates.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "run/ShreddingEngine.h"

namespace korvane {
namespace {

// Fields for a state with no record in hand: the text always reads "00.00%" with zero counters,
// whatever bar is given. showBusy passes a bar of 50 with the busy flag, yet the percentage still
// reads zero. Only the figures come from the run's progress.
DisplayFields zeroFields(const RunState& run, double bar, bool indeterminate) {
    DisplayFields fields{bar, indeterminate, "00.00%", "0", "0"};
    fields.figures = run.progress.figures();
    return fields;
}

// The fields are moved into the task so the posted task keeps its own copy after the worker
// returns. The engine is captured by reference, so it must outlive the task.
void post(ShreddingEngine& engine, DisplayFields fields) {
    engine.mainThread().post([&engine, fields = std::move(fields)] { engine.display().setFields(fields); });
}

}  // namespace

void showBusy(ShreddingEngine& engine, const RunState& run, Activity::Kind activity) {
    engine.showActivity(Activity{activity, {}, {}});
    post(engine, zeroFields(run, 50, true));
}

void showIdle(ShreddingEngine& engine, const RunState& run) {
    engine.showActivity(Activity{});
    post(engine, zeroFields(run, 0, false));
}

// Unlike showBusy and showIdle, the fields are posted before the activity is shown.
void showEnd(ShreddingEngine& engine, const RunState& run, Activity activity) {
    post(engine, zeroFields(run, 0, false));
    engine.showActivity(std::move(activity));
}

void showYesToAll(ShreddingEngine& engine) {
    // Read on the worker's side under the engine's lock, then posted as a plain bool.
    const bool checked = engine.yesToAll();
    engine.mainThread().post([&engine, checked] { engine.display().setYesToAll(checked); });
}

DisplayFields progressFields(const ProgressRecord& record) {
    DisplayFields fields;
    // A negative pcn shows as 0: with pcn 37.5 the text is "37.50%", and with -1 it is "0.00%".
    // snprintf truncates to the 64-byte buffer rather than writing past it.
    fields.bar = std::max(0.0, record.pcn);
    char text[64];
    std::snprintf(text, sizeof text, "%2.2f%%", fields.bar);
    fields.percent = text;
    fields.total = std::to_string(record.total);
    fields.done = std::to_string(record.bytes);
    fields.totalBytes = record.total;
    fields.doneBytes = record.bytes;
    fields.figures = record.figures;
    return fields;
}

}  // namespace korvane
