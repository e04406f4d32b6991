// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The overwrite plan: how many passes every chunk of a fork receives, which pattern each pass
// writes (with the tail sequences of the DoD Sanitize, NSA and DoE standards), and the two
// settings-summary lines that open a run's log. The rules are plain functions so that they can
// be checked in tables; OverwritePlan applies them to a run's pattern buffer as a fork is written.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/ProcessRandom.h"
#include "settings/Preferences.h"
#include "shred/PatternBuffer.h"

namespace korvane {

struct Standards {
    bool dodSanitize = false;
    bool nsa = false;
    bool doe = false;

    static Standards of(const SettingsValues& values);
};

// Passes for one chunk. `drawn` is the generator value drawn for the chunk (one is drawn for every
// chunk, used or not); it only matters for "NumberOfWrites" 0, the random count of 1 to 4.
// Position 1 of the list names no count of its own: it gives one pass, so that no chunk goes
// unwritten.
std::int64_t passCountFor(std::int64_t numberOfWrites, std::int32_t drawn, Standards standards);

// The count the settings line reports: what every chunk receives, with the random count of
// "NumberOfWrites" 0 reported as 0 (raised by the standards like any count).
std::int64_t summaryPassCount(std::int64_t numberOfWrites, Standards standards);

// The DoE final pattern: "DoEPattern" + 3 (0 zeros, 1 ones, 2 0x55, 3 0xAA; above 3 no fill).
std::uint32_t doeFinalPattern(std::int64_t doePattern);

// What the standards' rules do before a pass, `left` being the passes still to write in the chunk
// with this one (1 for the last): every rule that applies sets a pattern and refills the buffer,
// in rule order, so the last code decides. No code at all leaves the buffer as it is.
struct PassPatternSteps {
    std::array<std::uint32_t, 5> codes{};
    std::size_t count = 0;
};
PassPatternSteps passPatternSteps(std::int64_t left, std::uint32_t userPattern, std::uint32_t doeFinal,
                                  Standards standards);

// The plan at work on one fork. "NumberOfWrites", "OverwritePattern" and "DoEPattern" are read
// when the fork starts; the standards afresh for every chunk and before every pass, so a change
// committed meanwhile takes effect at once.
class OverwritePlan {
public:
    OverwritePlan(const Preferences& prefs, ProcessRandom& random, PatternBuffer& buffer)
        : prefs_(prefs), random_(random), buffer_(buffer) {}

    // Reads the fork's settings and fills the buffer with the user pattern.
    void startFork();
    // The pass count of the next chunk (draws one generator value).
    std::int64_t chunkPassCount();
    // Sets the pattern of the pass that has `left` passes to go, this one included.
    void beforePass(std::int64_t left);
    // After a pass is written: a random user pattern is refilled (from "OverwritePattern" as it
    // stands now), so no two passes write the same random data.
    void afterPass();

    std::uint32_t userPattern() const { return userPattern_; }

private:
    Standards standardsNow() const { return Standards::of(*prefs_.preferences()); }

    const Preferences& prefs_;
    ProcessRandom& random_;
    PatternBuffer& buffer_;
    std::int64_t numberOfWrites_ = 0;
    std::uint32_t userPattern_ = 0;
    std::uint32_t doeFinal_ = kPatternZeros;
};

// The two activity-log lines that describe the plan at the start of a run:
// "Settings: Number of writes: %@, Write Pattern: %@" and
// "Government Standards: %@%@%@%@%@, Number of writes: %@, Standards Write Pattern: %@".
struct SettingsSummary {
    std::string settingsLine;
    std::string standardsLine;
};
SettingsSummary settingsSummaryLines(const SettingsValues& values);

}  // namespace korvane
