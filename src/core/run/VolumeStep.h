// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The volume branch of a run: the engine's free-space job is claimed, the fill folder made and
// locked, the fill confirmed as the settings ask, then the fill, the removal of the fill folder
// and the journal's turn, one after the other. One volume's free space is filled at a time per
// engine, and per volume across the programs of ours (the fill folder's lock).

#include <string>

#include "shred/RunState.h"

namespace korvane {

class ShreddingEngine;

class VolumeStep {
public:
    VolumeStep(ShreddingEngine& engine, RunState& run) : engine_(engine), run_(run) {}

    // Filled: the fill ran (its problems, if any, are in the run's report); Declined: the user
    // answered "No"; NoAccess: the fill folder could not be made or used; Busy: another fill
    // holds the engine or the volume (the run then stops).
    enum class Outcome { Filled, Declined, NoAccess, Busy };
    // entry: the volume's free-space path.
    Outcome treatVolume(const std::string& entry);

private:
    Outcome fill(const std::string& entry, const std::string& folder, const std::string& title);

    ShreddingEngine& engine_;
    RunState& run_;
};

}  // namespace korvane
