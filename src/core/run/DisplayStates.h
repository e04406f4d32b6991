// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The progress area's states around each item: busy while an item is checked or its names are
// shredded, idle between steps, and the end state when a run has worked through its list; and
// what the display shows for a progress record. Each state is posted to the main thread; the
// worker does not wait.

#include "run/EnginePorts.h"
#include "shred/Activity.h"
#include "shred/Progress.h"
#include "shred/RunState.h"

namespace korvane {

class ShreddingEngine;

// Each carries the run's figures as they stand (RunProgress).
void showBusy(ShreddingEngine& engine, const RunState& run, Activity::Kind activity);
void showIdle(ShreddingEngine& engine, const RunState& run);
void showEnd(ShreddingEngine& engine, const RunState& run, Activity activity);
// Brings the yes-to-all check box in step with the runs under way (ShreddingEngine::yesToAll).
void showYesToAll(ShreddingEngine& engine);

// What the display shows for a record: bar and percentage from max(0, pcn) ("%2.2f%%"), the two
// counters in decimal.
DisplayFields progressFields(const ProgressRecord& record);

}  // namespace korvane
