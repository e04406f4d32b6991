// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The disc recorder over libburn. libburn's work runs in its own threads; every wait here polls
// the drive's state with a time limit and reads libburn's message queue, because a drive whose
// job failed at its start can stay "spawning" for ever. libburn is process-wide: make one
// recorder per process.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "disc/DiscRecorder.h"

namespace burn {
struct burn_drive;
struct burn_drive_info;
}  // namespace burn

namespace korvane {

struct LibburnOptions {
    // Write-only pseudo-drives ("stdio:/dev/fd/N"), whose erase truncates the file; for tests.
    bool allowWriteOnlyPseudoDrives = false;
    std::chrono::seconds scanLimit{60};
    std::chrono::seconds eraseLimit{3 * 3600};  // a full blank of a slow DVD-RW takes over an hour
    std::chrono::seconds burnLimit{6 * 3600};
};

class LibburnRecorder final : public DiscRecorder {
public:
    explicit LibburnRecorder(LibburnOptions options = {});
    ~LibburnRecorder() override;
    LibburnRecorder(const LibburnRecorder&) = delete;
    LibburnRecorder& operator=(const LibburnRecorder&) = delete;

    // False when libburn could not be started; every operation then fails with that reason.
    bool ready() const { return ready_; }

    std::vector<DriveEntry> scanDrives() override;
    AccessResult acquire(const std::string& address) override;
    MediaFacts media() override;
    Status erase(const StepProgressFn& progress) override;
    Status burn(PatternTrack& track, const StepProgressFn& progress) override;
    void release(Eject eject) override;

private:
    Status writeTrack(PatternTrack& track, const StepProgressFn& progress, std::chrono::seconds limit);
    Status waitUntilIdle(std::chrono::seconds limit, const StepProgressFn& progress, const std::string& what);

    LibburnOptions options_;
    bool ready_ = false;
    burn::burn_drive_info* held_ = nullptr;  // the one-element array of the grabbed drive
    burn::burn_drive* drive_ = nullptr;
};

}  // namespace korvane
