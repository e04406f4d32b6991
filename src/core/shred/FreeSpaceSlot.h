// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The engine's one free-space job at a time. The busy marker names the volume entry whose fill
// holds it; inside that job, the steps the cancel button may stop (the fill, the journal's turn
// after it) are numbered, and a cancel request exists only while such a step runs, so it can
// never cut short anything that comes after it (a file of a later run, the old log).

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace korvane {

class FreeSpaceSlot {
public:
    // Claims the busy marker for entry in one step; false (and the running entry) when taken.
    bool claim(const std::string& entry, std::string& runningEntry);
    // Releases the busy marker; a cancel request goes with it.
    void release();
    std::optional<std::string> volume() const;  // mFreeSpaceVolume

    // The fill folder of the job, while there is one (for a front end that must say what a
    // fill interrupted by the end of the process leaves).
    void setFillFolder(std::optional<std::string> folder);
    std::optional<std::string> fillFolder() const;  // mFreeSpaceFile

    // A step that the cancel button stops starts; gives its number, which a request may name.
    std::uint64_t stepStarted();
    void stepEnded();
    // The number of the step under way, or nullopt.
    std::optional<std::uint64_t> runningStep() const;
    // Sets the cancel request when a step runs (the one numbered `step`, when given), in one
    // step with the busy marker; false when there is no such step to cancel.
    bool requestCancel(std::optional<std::uint64_t> step = std::nullopt);
    // Read between the files of a fill and between the chunks of its files.
    bool cancelRequested() const { return cancel_.load(); }

private:
    mutable std::mutex mutex_;
    std::optional<std::string> volume_;
    std::optional<std::string> fillFolder_;
    std::optional<std::uint64_t> runningStep_;  // guarded by mutex_
    std::uint64_t stepsStarted_ = 0;            // guarded by mutex_
    // Set only under mutex_ while a step runs; read without the lock between chunks.
    std::atomic<bool> cancel_{false};
};

}  // namespace korvane
