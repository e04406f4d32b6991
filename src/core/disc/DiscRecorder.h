// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the disc shredder needs of a disc recorder. Every operation blocks until it is over: the
// flow runs them on a thread of its own and keeps its main thread free. Only one drive is held
// at a time, from acquire() to release().

#include <functional>
#include <string>
#include <vector>

#include "disc/DiscMedia.h"
#include "disc/PatternTrack.h"
#include "platform/Result.h"

namespace korvane {

// Called from the operation's thread with the part done, 0 to 1.
using StepProgressFn = std::function<void(double)>;

enum class AccessProblem { None, Busy, Permission, NotFound, Other };

struct AccessResult {
    AccessProblem problem = AccessProblem::None;
    std::string message;  // for people, when problem is not None
};

class DiscRecorder {
public:
    virtual ~DiscRecorder() = default;
    // The drives of the machine with their media. Pseudo-drives ("stdio:…") are never listed.
    virtual std::vector<DriveEntry> scanDrives() = 0;
    // Holds the drive for this process alone (and loads the disc). Busy: another program has it.
    virtual AccessResult acquire(const std::string& address) = 0;
    // The held drive's medium, as it is now.
    virtual MediaFacts media() = 0;
    // Erases the held drive's medium in full, or overwrites it where it has no erase; the error
    // carries the recorder's own words.
    virtual Status erase(const StepProgressFn& progress) = 0;
    // Writes the track; never asks for more than the medium's free space.
    virtual Status burn(PatternTrack& track, const StepProgressFn& progress) = 0;
    // Lets the drive go, ejecting the disc and opening the tray when asked.
    enum class Eject { No, Yes };
    virtual void release(Eject eject) = 0;
};

}  // namespace korvane
