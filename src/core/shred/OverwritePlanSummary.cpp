// SPDX-License-Identifier: GPL-3.0-or-later
// The two settings-summary lines of a run. Their texts are read by people (and compared by
// anyone who diffs logs), so every blank in them is deliberate.

#include <string>

#include "shred/OverwritePlan.h"

namespace korvane {

namespace {

// Maps the "OverwritePattern" code to its text, each with a trailing blank; code 0, code 1 and any
// code above 6 all fall to the default and read as "Dovrel".
std::string patternText(std::int64_t overwritePattern) {
    switch (overwritePattern) {
        case kPatternRandom:
            return "Random ";
        case kPatternZeros:
            return "Zeros (0x0000) ";
        case kPatternOnes:
            return "Ones (0xFFFF) ";
        case kPattern55:
            return "Zeros and Ones (0x5555) ";
        case kPatternAA:
            return "Ones and Zeros (0xAAAA) ";
        default:
            return "Dovrel ";
    }
}

// Any value but 1 to 3 reads as the zeros final pattern, so both 0 and out-of-range values give
// "Final Pattern Zeros (0x0000) ".
std::string doeFinalText(std::int64_t doePattern) {
    switch (doePattern) {
        case 1:
            return "Final Pattern Ones (0xFFFF) ";
        case 2:
            return "Final Pattern Zeros and Ones (0x5555) ";
        case 3:
            return "Final Pattern Ones and Zeros (0xAAAA) ";
        default:
            return "Final Pattern Zeros (0x0000) ";
    }
}

struct StandardsTexts {
    std::string writes;
    std::string pattern;
};

// Number of writes and write pattern of line 2, by the combination of standards; `f` is the
// DoE final-pattern text.
StandardsTexts standardsTexts(Standards s, const std::string& f) {
    // Packs the standards into the bits 1, 2 and 4; for example, DoD Sanitize with DoE gives 1 | 4
    // = 5, the case reporting "5" writes, and no standard gives 0, the "N/A" default.
    const int combination = (s.dodSanitize ? 1 : 0) | (s.nsa ? 2 : 0) | (s.doe ? 4 : 0);
    switch (combination) {
        case 1:
            return {"3", "Zeros and Ones, Ones and Zeros, Random"};
        case 2:
            return {"NSA", "NSA"};
        case 3:
            return {"3 and NSA", "Zeros and Ones, Ones and Zeros, Random, and NSA"};
        case 4:
            return {"3", "Random, Random, " + f};
        case 5:
            return {"5", "Zeros and Ones, Ones and Zeros, Random, Random, " + f};
        case 6:
            return {"NSA and 3", "NSA and Random, Random, " + f};
        case 7:
            return {"NSA and 5", " NSA and, Zeros and Ones, Ones and Zeros, Random, Random, " + f};
        default:
            return {"0", "N/A"};
    }
}

}  // namespace

SettingsSummary settingsSummaryLines(const SettingsValues& values) {
    const Standards s = Standards::of(values);
    const std::int64_t pattern = values.get(SettingKey::OverwritePattern);
    const std::int64_t doePattern = values.get(SettingKey::DoEPattern);

    // The Dovrel pattern shows its name in place of a count; otherwise summaryPassCount gives the
    // count, where "NumberOfWrites" 0 (the random count) shows as 0 unless a standard raises it.
    const std::string writes =
        pattern == kPatternDovrel
            ? std::string("Dovrel")
            : std::to_string(summaryPassCount(values.get(SettingKey::NumberOfWrites), s));
    SettingsSummary lines;
    lines.settingsLine = "Settings: Number of writes: " + writes + ", Write Pattern: " + patternText(pattern);

    const std::string f = doeFinalText(doePattern);
    const StandardsTexts t = standardsTexts(s, f);
    // Each standard's name ends in a blank, so the final-pattern text follows "DoE " directly and
    // the comma comes after a blank, as in "NSA DoE Final Pattern Zeros (0x0000) , Number of
    // writes: NSA and 3".
    lines.standardsLine = "Government Standards: ";
    lines.standardsLine += (s.dodSanitize || s.nsa || s.doe) ? "" : "No Standards ";
    lines.standardsLine += s.dodSanitize ? "DoD Sanitize " : "";
    lines.standardsLine += s.nsa ? "NSA " : "";
    lines.standardsLine += s.doe ? "DoE " : "";
    lines.standardsLine += s.doe ? f : "";
    lines.standardsLine += ", Number of writes: " + t.writes + ", Standards Write Pattern: " + t.pattern;
    return lines;
}

}  // namespace korvane
