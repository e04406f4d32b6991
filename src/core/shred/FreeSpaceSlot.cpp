// SPDX-License-Identifier: GPL-3.0-or-later
#include "shred/FreeSpaceSlot.h"

namespace korvane {

// Checks and sets the marker under one lock, so of two callers racing for it only one gets true. A
// second claim for the very same entry is refused like any other.
bool FreeSpaceSlot::claim(const std::string& entry, std::string& runningEntry) {
    std::lock_guard lock(mutex_);
    if (volume_) {
        runningEntry = *volume_;
        return false;
    }
    volume_ = entry;
    return true;
}

// Clears the fill folder, the step and the cancel flag as well, so nothing of the ended job
// carries over into the next claim.
void FreeSpaceSlot::release() {
    std::lock_guard lock(mutex_);
    fillFolder_.reset();
    volume_.reset();
    runningStep_.reset();
    cancel_ = false;
}

std::optional<std::string> FreeSpaceSlot::volume() const {
    std::lock_guard lock(mutex_);
    return volume_;
}

void FreeSpaceSlot::setFillFolder(std::optional<std::string> folder) {
    std::lock_guard lock(mutex_);
    fillFolder_ = std::move(folder);
}

std::optional<std::string> FreeSpaceSlot::fillFolder() const {
    std::lock_guard lock(mutex_);
    return fillFolder_;
}

// Numbers rise from 1 and are never reused, and a cancel set earlier is dropped: with step 2
// running, requestCancel(1) returns false.
std::uint64_t FreeSpaceSlot::stepStarted() {
    std::lock_guard lock(mutex_);
    runningStep_ = ++stepsStarted_;
    cancel_ = false;
    return *runningStep_;
}

void FreeSpaceSlot::stepEnded() {
    std::lock_guard lock(mutex_);
    runningStep_.reset();
    cancel_ = false;
}

std::optional<std::uint64_t> FreeSpaceSlot::runningStep() const {
    std::lock_guard lock(mutex_);
    return runningStep_;
}

// Needs a claimed volume and a running step. An unnamed request cancels whichever step is running.
bool FreeSpaceSlot::requestCancel(std::optional<std::uint64_t> step) {
    std::lock_guard lock(mutex_);
    if (!volume_ || !runningStep_ || (step && *step != *runningStep_)) return false;
    cancel_ = true;
    return true;
}

}  // namespace korvane
