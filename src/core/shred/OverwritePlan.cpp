// SPDX-License-Identifier: GPL-3.0-or-later
#include "shred/OverwritePlan.h"

#include <algorithm>

namespace korvane {

namespace {

// The base count of the list position, before the standards. Positions 12 to 16 step by five
// (15, 20, 25, 30, 35 passes); every other position counts one less than itself.
std::int64_t countOfPosition(std::int64_t numberOfWrites) {
    // Position 1 gives 0 here and negative positions go lower; the clamp below makes both one
    // pass.
    std::int64_t count = numberOfWrites - 1;
    if (count >= 11 && count <= 15) count = 5 * count - 40;
    return std::max<std::int64_t>(count, 1);
}

// Any standard lifts the count to at least 3, and DoD together with NSA or DoE to at least 5; for
// example position 2 (one pass) with NSA alone gives 3.
std::int64_t raisedByStandards(std::int64_t count, Standards s) {
    if (s.dodSanitize || s.nsa || s.doe) count = std::max<std::int64_t>(count, 3);
    if (s.dodSanitize && (s.nsa || s.doe)) count = std::max<std::int64_t>(count, 5);
    return count;
}

// One rule of the pass-pattern table: the code it sets for the last five passes of a chunk
// (index 0 is the last pass); earlier passes get the user pattern.
enum class Slot : std::uint8_t { User, Random, Zeros, P55, PAA, DoEFinal };
using RuleRow = std::array<Slot, 5>;
constexpr RuleRow kDoDRule{Slot::Random, Slot::PAA, Slot::P55, Slot::User, Slot::User};
constexpr RuleRow kNSARule{Slot::Zeros, Slot::Random, Slot::Random, Slot::User, Slot::User};
constexpr RuleRow kDoERule{Slot::DoEFinal, Slot::Random, Slot::Random, Slot::User, Slot::User};
constexpr RuleRow kDoDNSARule{Slot::Zeros, Slot::Random, Slot::Random, Slot::PAA, Slot::P55};
constexpr RuleRow kDoDDoERule{Slot::DoEFinal, Slot::Random, Slot::Random, Slot::PAA, Slot::P55};

// Left counts the passes still to run, so left 1 reads row[0], the chunk's last pass; outside 1 to
// 5 the user pattern is kept.
std::uint32_t codeOf(const RuleRow& row, std::int64_t left, std::uint32_t user, std::uint32_t doeFinal) {
    if (left < 1 || left > 5) return user;
    switch (row[static_cast<std::size_t>(left - 1)]) {
        case Slot::User:
            return user;
        case Slot::Random:
            return kPatternRandom;
        case Slot::Zeros:
            return kPatternZeros;
        case Slot::P55:
            return kPattern55;
        case Slot::PAA:
            return kPatternAA;
        case Slot::DoEFinal:
            return doeFinal;
    }
    return user;
}

}  // namespace

Standards Standards::of(const SettingsValues& values) {
    return Standards{values.flag(SettingKey::DoDSanitize), values.flag(SettingKey::NSA),
                     values.flag(SettingKey::DoE)};
}

std::int64_t passCountFor(std::int64_t numberOfWrites, std::int32_t drawn, Standards standards) {
    // A zero position draws the count from the low two bits of the random value: drawn 6 gives 6 &
    // 3 = 2, so 3 passes, always between 1 and 4 before the standards.
    const std::int64_t base = numberOfWrites == 0 ? (drawn & 3) + 1 : countOfPosition(numberOfWrites);
    return raisedByStandards(base, standards);
}

std::int64_t summaryPassCount(std::int64_t numberOfWrites, Standards standards) {
    // The random count is unknown here, so a zero position shows 0 unless a standard raises it to
    // 3 or 5.
    return raisedByStandards(numberOfWrites == 0 ? 0 : countOfPosition(numberOfWrites), standards);
}

// The stored DoE setting is offset by three to give the code that DoEFinal slots return.
std::uint32_t doeFinalPattern(std::int64_t doePattern) { return static_cast<std::uint32_t>(doePattern + 3); }

PassPatternSteps passPatternSteps(std::int64_t left, std::uint32_t userPattern, std::uint32_t doeFinal,
                                  Standards s) {
    // Each rule that applies appends one code in this fixed order, so at most five; with DoD and
    // NSA on and left 1 the steps are Random, Zeros, Zeros.
    PassPatternSteps steps;
    const auto apply = [&](bool applies, const RuleRow& row) {
        if (applies) steps.codes[steps.count++] = codeOf(row, left, userPattern, doeFinal);
    };
    apply(s.dodSanitize, kDoDRule);
    apply(s.nsa, kNSARule);
    apply(s.doe, kDoERule);
    apply(s.dodSanitize && s.nsa, kDoDNSARule);
    apply(s.dodSanitize && s.doe, kDoDDoERule);
    return steps;
}

void OverwritePlan::startFork() {
    // Read once per fork; startFork must run before chunkPassCount and beforePass, which use these
    // fields.
    const SettingsSnapshot values = prefs_.preferences();
    numberOfWrites_ = values->get(SettingKey::NumberOfWrites);
    userPattern_ = static_cast<std::uint32_t>(values->get(SettingKey::OverwritePattern));
    doeFinal_ = doeFinalPattern(values->get(SettingKey::DoEPattern));
    buffer_.setPattern(userPattern_);
}

std::int64_t OverwritePlan::chunkPassCount() {
    // A value is drawn on every call, even when the position makes it unused.
    const std::int32_t drawn = random_.next();
    return passCountFor(numberOfWrites_, drawn, standardsNow());
}

void OverwritePlan::beforePass(std::int64_t left) {
    // Standards are read again for each pass, not taken from the fork's snapshot.
    const PassPatternSteps steps = passPatternSteps(left, userPattern_, doeFinal_, standardsNow());
    for (std::size_t i = 0; i < steps.count; ++i) buffer_.setPattern(steps.codes[i]);
}

void OverwritePlan::afterPass() {
    if (userPattern_ != kPatternDovrel && userPattern_ != kPatternRandom) return;
    // Only for these two user patterns is the buffer reset after a pass, from the setting's
    // current value rather than the snapshot.
    buffer_.setPattern(static_cast<std::uint32_t>(prefs_.value(SettingKey::OverwritePattern)));
}

}  // namespace korvane
