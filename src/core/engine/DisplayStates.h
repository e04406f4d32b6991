#pragma once
// The progress area's states around each item: busy while an item is checked or its names are
// shredded, idle between steps, and the end state when a run has worked through its list.
// Each is posted to the main thread; the worker does not wait.

#include <string>

#include "engine/FileAccess.h"

namespace korvane {

void showBusy(FileAccess& engine, const std::string& label);
void showIdle(FileAccess& engine);
void showEnd(FileAccess& engine, const std::string& label);
// Brings the yes-to-all checkbox in step with the process-wide flag.
void showYesToAll(FileAccess& engine);

}  // namespace korvane
