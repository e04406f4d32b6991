// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the disc shredder shows and asks: the drive chooser (which is also the confirmation),
// one progress display per step, and what stopped the flow. Called on the main thread only.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "disc/DiscMedia.h"

namespace korvane {

enum class DiscStep { FirstErase, Burn, FinalErase, Eject };

// "Erasing the disc", "Overwriting the disc with the pattern", …
std::string stepTitle(DiscStep step);

struct StepOutcome {
    bool failed = false;
    std::string message;  // the recorder's words when failed
};

enum class DiscFlowEnd {
    Cancelled,   // the user chose no drive: nothing was touched
    NotStarted,  // the drive could not be had or holds no rewritable disc: nothing was touched
    BurnFailed,  // stopped after the burn: no final erase, no eject
    Stopped,     // stopped by the user between two steps: the drive let go, the disc left in
    Finished     // every step ran (each step's own outcome was shown as it ended)
};

class DiscShredView {
public:
    virtual ~DiscShredView() = default;
    // Shows the drives; `chosen` gets the address the user confirmed to erase, or nothing.
    virtual void chooseDrive(const std::vector<DriveEntry>& drives,
                             std::function<void(std::optional<std::string>)> chosen) = 0;
    virtual void stepStarted(DiscStep step) = 0;
    virtual void stepProgress(DiscStep step, double fraction) = 0;
    // The step is over; `closed` is called once its display is gone (after the user has read a
    // failure, if the view asks for that).
    virtual void stepEnded(DiscStep step, const StepOutcome& outcome, std::function<void()> closed) = 0;
    // Why the flow stopped before its first step (drive in use, no access, no rewritable disc).
    virtual void report(const std::string& message) = 0;
    virtual void flowEnded(DiscFlowEnd end) = 0;
};

}  // namespace korvane
