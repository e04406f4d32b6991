/*
 * Posts the progress area's busy, idle and end states, plus the yes-to-all checkbox, to the main
 * thread without waiting. Each lambda captures the engine by reference, so the engine must outlive
 * the posted tasks.
 */
#include "engine/DisplayStates.h"

namespace korvane {
namespace {

DisplayFields zeroFields(double bar, bool indeterminate) {
    // The byte counters are left at their default of 0.
    return DisplayFields{bar, indeterminate, "00.00%", "0", "0"};
}

void post(FileAccess& engine, DisplayFields fields) {
    engine.mainThread().post([&engine, fields = std::move(fields)] { engine.display().setFields(fields); });
}

}  // namespace

void showBusy(FileAccess& engine, const std::string& label) {
    engine.postLabel(label);
    // A bar value of 50 only matters to views that ignore the indeterminate flag.
    post(engine, zeroFields(50, true));
}

void showIdle(FileAccess& engine) {
    engine.postLabel("");
    post(engine, zeroFields(0, false));
}

void showEnd(FileAccess& engine, const std::string& label) {
    // The order here is fields first, then label, which is the reverse of showBusy and showIdle.
    post(engine, zeroFields(0, false));
    engine.postLabel(label);
}

void showYesToAll(FileAccess& engine) {
    const bool checked = engine.gYesToAll.load() != 0;
    engine.mainThread().post([&engine, checked] { engine.display().setYesToAll(checked); });
}

}  // namespace korvane
