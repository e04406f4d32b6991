#pragma once
// Progress of a run in the main window: the worker builds a record per chunk and hands it to
// the main thread, waiting only until the main thread has taken it (the display changes
// themselves are the view's business); the label naming the current item is posted without
// waiting.

#include <cstdint>
#include <string>

#include "engine/FileAccess.h"
#include "engine/ForkWriter.h"
#include "engine/RunState.h"

namespace korvane {

// done × 100 / total in double precision, capped at 100; a total of 0 gives 100.
double progressPercent(std::int64_t done, std::int64_t total);
// The record of a run's counters as they stand.
ProgressRecord progressRecordOf(const RunState& run);
// What the display shows for a record: bar and percentage from max(0, pcn) ("%2.2f%%"), the two
// counters in decimal.
DisplayFields progressFields(const ProgressRecord& record);

// Hands the record to the display; returns once the display has taken it (EngineDisplay).
void showProgress(FileAccess& engine, const ProgressRecord& record);
// Sets the progress label on the main thread without waiting.
void postProgressLabel(FileAccess& engine, std::string text);

}  // namespace korvane
