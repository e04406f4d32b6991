// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "shred/OverwritePlan.h"
#include "support/EngineFakes.h"
#include "support/ParamNames.h"

namespace korvane {
namespace {

using test::EngineHarness;

// These short aliases keep the sequence rows readable.
constexpr std::uint32_t R = kPatternRandom;
constexpr std::uint32_t Z = kPatternZeros;
constexpr std::uint32_t O = kPatternOnes;
constexpr std::uint32_t P55 = kPattern55;
constexpr std::uint32_t PAA = kPatternAA;

// Standards are given in the order DoD Sanitize, NSA, DoE, matching the fields read in
// PassSequence and the names in the summary rows.
Standards none() { return {}; }
Standards dod() { return {true, false, false}; }
Standards nsa() { return {false, true, false}; }
Standards doe() { return {false, false, true}; }

// ---- pass counts ----

struct CountRow {
    std::int64_t numberOfWrites;
    std::int32_t drawn;
    Standards standards;
    std::int64_t passes;
};

class PassCount : public ::testing::TestWithParam<CountRow> {};

TEST_P(PassCount, FollowsTheList) {
    const CountRow& row = GetParam();
    // passCountFor takes the NumberOfWrites position, a drawn random value that position 0 uses,
    // and the standards that are on.
    EXPECT_EQ(passCountFor(row.numberOfWrites, row.drawn, row.standards), row.passes);
}

// The standards rows show the minimums: DoD, NSA or DoE alone need 3 passes, DoD with NSA or DoE
// needs 5, and NSA with DoE needs 3. A larger count stands, so position 8 with every standard on
// keeps its 7 passes instead of dropping to 5.
INSTANTIATE_TEST_SUITE_P(
    Rows, PassCount,
    ::testing::Values(
        // Position 0: (value AND 3) + 1, whatever the rest of the value.
        CountRow{0, 0, none(), 1}, CountRow{0, 1, none(), 2}, CountRow{0, 2, none(), 3},
        CountRow{0, 3, none(), 4}, CountRow{0, 0x7FFFFFFC, none(), 1}, CountRow{0, 0x7FFFFFFF, none(), 4},
        // Position 1 names no count: one pass, never none.
        CountRow{1, 0, none(), 1}, CountRow{1, 3, none(), 1},
        // Positions 2 to 11 count one less; 12 to 16 step by five; above that one less again.
        CountRow{2, 3, none(), 1}, CountRow{6, 0, none(), 5}, CountRow{11, 0, none(), 10},
        CountRow{12, 0, none(), 15}, CountRow{13, 0, none(), 20}, CountRow{14, 0, none(), 25},
        CountRow{15, 0, none(), 30}, CountRow{16, 0, none(), 35}, CountRow{17, 0, none(), 16},
        // Standards raise to their minimum, never lower.
        CountRow{2, 0, dod(), 3}, CountRow{2, 0, nsa(), 3}, CountRow{2, 0, doe(), 3},
        CountRow{0, 3, dod(), 4}, CountRow{0, 0, dod(), 3}, CountRow{2, 0, {true, true, false}, 5},
        CountRow{2, 0, {true, false, true}, 5}, CountRow{2, 0, {false, true, true}, 3},
        CountRow{2, 0, {true, true, true}, 5}, CountRow{1, 0, {true, true, true}, 5},
        CountRow{8, 0, {true, true, true}, 7}, CountRow{12, 0, {true, true, true}, 15}),
    [](const auto& row) {
        // Each row is named after its writes and expected passes, so a failure shows which row
        // broke.
        return korvane::test::rowName(row.index, "writes " + std::to_string(row.param.numberOfWrites) +
                                                     " passes " + std::to_string(row.param.passes));
    });

// ---- the pass sequence of a chunk, through the plan at work on a real buffer ----

struct SequenceRow {
    const char* name;
    std::int64_t numberOfWrites;
    std::int64_t overwritePattern;
    // The DoE final pattern codes are 0 for zeros, 1 for ones, 2 for 0x5555 and 3 for 0xAAAA, as
    // the summary rows spell out.
    std::int64_t doePattern;
    Standards standards;
    std::vector<std::uint32_t> passes;  // the pattern each pass writes
};

// gtest finds PrintTo and prints the row's name instead of its raw bytes when an expectation
// fails.
void PrintTo(const SequenceRow& row, std::ostream* os) { *os << row.name; }

class PassSequence : public ::testing::TestWithParam<SequenceRow> {};

// All kChunkSize bytes of the buffer must equal the given byte; a single stray byte fails the
// check.
bool filledWith(PatternBuffer& buffer, unsigned char byte) {
    return std::all_of(buffer.data(), buffer.data() + kChunkSize,
                       [byte](unsigned char b) { return b == byte; });
}

TEST_P(PassSequence, TailOfEveryStandardsCombination) {
    const SequenceRow& row = GetParam();
    EngineHarness h;
    h.set(SettingKey::NumberOfWrites, row.numberOfWrites);
    h.set(SettingKey::OverwritePattern, row.overwritePattern);
    h.set(SettingKey::DoEPattern, row.doePattern);
    h.set(SettingKey::DoDSanitize, row.standards.dodSanitize);
    h.set(SettingKey::NSA, row.standards.nsa);
    h.set(SettingKey::DoE, row.standards.doe);

    PatternBuffer buffer(h.random);
    OverwritePlan plan(*h.prefs, h.random, buffer);
    // Each test calls startFork once, before the first chunkPassCount.
    plan.startFork();
    // Two chunks: the second must repeat the first's sequence.
    for (int chunk = 0; chunk < 2; ++chunk) {
        const std::int64_t n = plan.chunkPassCount();
        ASSERT_EQ(n, static_cast<std::int64_t>(row.passes.size())) << "chunk " << chunk;
        std::vector<unsigned char> previous;
        // Passes count down: left starts at n and ends at 1, so n - left indexes the rows from the
        // first pass. For n = 3, left goes 3, 2, 1 and the indexes go 0, 1, 2.
        for (std::int64_t left = n; left >= 1; --left) {
            plan.beforePass(left);
            const std::uint32_t expected = row.passes[static_cast<std::size_t>(n - left)];
            EXPECT_EQ(buffer.pattern(), expected) << "pass " << n - left + 1 << " of chunk " << chunk;
            switch (expected) {
                case Z:
                    EXPECT_TRUE(filledWith(buffer, 0x00));
                    break;
                case O:
                    EXPECT_TRUE(filledWith(buffer, 0xFF));
                    break;
                case P55:
                    EXPECT_TRUE(filledWith(buffer, 0x55));
                    break;
                case PAA:
                    EXPECT_TRUE(filledWith(buffer, 0xAA));
                    break;
                case R: {
                    // Fresh random data: never what the pass before wrote.
                    std::vector<unsigned char> now(buffer.data(), buffer.data() + kChunkSize);
                    EXPECT_NE(now, previous);
                    // A random fill must differ from the pass before it and must not be one
                    // repeated byte.
                    EXPECT_FALSE(filledWith(buffer, now[0]));
                    break;
                }
                // A code with no fill of its own, such as 7, is checked by its code only.
                default:
                    break;
            }
            // The buffer is recorded after every pass, so the next random pass is compared with
            // what was actually written last.
            previous.assign(buffer.data(), buffer.data() + kChunkSize);
            plan.afterPass();
        }
    }
}

// From these rows, passes before the standards' tail use the user pattern. DoD ends the sequence
// with 0x55, 0xAA and random; NSA with random, random and zeros; DoE with random, random and its
// final pattern. With DoD and another standard on, one random pass is shared. For example,
// dod_doe_final_ones gives 0x55, 0xAA, random, random, ones. Pattern codes 2 to 6 are random,
// zeros, ones, 0x5555 and 0xAAAA.
INSTANTIATE_TEST_SUITE_P(
    Rows, PassSequence,
    ::testing::Values(
        SequenceRow{"none_55_three", 4, 5, 0, none(), {P55, P55, P55}},
        SequenceRow{"none_random_two", 3, 2, 0, none(), {R, R}},
        SequenceRow{"dod_zeros", 2, 3, 0, dod(), {P55, PAA, R}},
        SequenceRow{"dod_ones_six", 7, 4, 0, dod(), {O, O, O, P55, PAA, R}},
        SequenceRow{"nsa_55", 2, 5, 0, nsa(), {R, R, Z}},
        SequenceRow{"doe_zeros_final_zeros", 2, 3, 0, doe(), {R, R, Z}},
        SequenceRow{"doe_ones_five_final_55", 6, 4, 2, doe(), {O, O, R, R, P55}},
        SequenceRow{"dod_nsa", 2, 3, 0, {true, true, false}, {P55, PAA, R, R, Z}},
        SequenceRow{"dod_nsa_seven", 8, 4, 0, {true, true, false}, {O, O, P55, PAA, R, R, Z}},
        SequenceRow{"dod_doe_final_ones", 2, 3, 1, {true, false, true}, {P55, PAA, R, R, O}},
        SequenceRow{"nsa_doe_final_aa", 2, 3, 3, {false, true, true}, {R, R, PAA}},
        SequenceRow{"all_final_ones", 2, 3, 1, {true, true, true}, {P55, PAA, R, R, O}},
        SequenceRow{"all_random_user", 2, 2, 3, {true, true, true}, {P55, PAA, R, R, PAA}},
        // A DoE final pattern beyond the list has no fill of its own: the code is kept, the buffer
        // still holds the random data of the pass before.
        SequenceRow{"doe_final_beyond_list", 2, 3, 4, doe(), {R, R, 7}},
        SequenceRow{"twelve_gives_fifteen", 12, 6, 0, none(), std::vector<std::uint32_t>(15, PAA)},
        SequenceRow{"sixteen_gives_thirtyfive", 16, 3, 0, none(), std::vector<std::uint32_t>(35, Z)}),
    [](const ::testing::TestParamInfo<SequenceRow>& p) { return std::string(p.param.name); });

// The generator as it would stand after `draws` values from the start.
std::int32_t valueAfter(std::int64_t draws) {
    // The expectations that use this helper hold because the harness generator starts from the
    // same state as a newly made GlibcRandom.
    GlibcRandom reference;
    for (std::int64_t i = 0; i < draws; ++i) reference.next();
    return reference.next();
}

// A random fill takes its 65,536 values when it is made, and its bytes are those values however
// little of it is asked for and whoever makes them: the buffer in parts, or its description.
TEST(PatternBuffer, RandomFillMadeInPartsOrElsewhereHoldsTheSequencesValues) {
    EngineHarness h;
    PatternBuffer buffer(h.random);
    buffer.setPattern(kPatternRandom);
    const PatternFill fill = buffer.fill();
    // Making the fill took all its values at once, so the harness generator now stands 65,536
    // values further on.
    EXPECT_EQ(h.random.next(), valueAfter(65536)) << "the fill took its values at once";

    GlibcRandom reference;
    std::vector<unsigned char> expected(kChunkSize);
    // kChunkSize / 2 values fill kChunkSize bytes: this is the whole chunk, built from the same
    // 65,536 values.
    reference.fillLow16(expected.data(), kChunkSize / 2);
    // The lengths are 1, an odd and an even length just above 4096, and the whole chunk. The bytes
    // must match the sequence at every length.
    for (const std::size_t n : {std::size_t{1}, std::size_t{4097}, std::size_t{4098}, kChunkSize}) {
        const unsigned char* made = buffer.bytes(n);
        ASSERT_TRUE(std::equal(made, made + n, expected.begin())) << n << " bytes of the buffer";
        std::vector<unsigned char> elsewhere(n);
        fill.make(elsewhere.data(), n);
        ASSERT_TRUE(std::equal(elsewhere.begin(), elsewhere.end(), expected.begin()))
            << n << " bytes made elsewhere";
    }
    // A code without a fill of its own keeps the bytes, made or not.
    buffer.setPattern(kPatternRandom);
    buffer.bytes(10);
    const PatternFill second = buffer.fill();
    // Code 1 has no fill of its own, so the buffer keeps the earlier random fill, and its
    // description still makes the same bytes.
    buffer.setPattern(1);
    EXPECT_EQ(buffer.fill(), second);
    std::vector<unsigned char> whole(kChunkSize);
    second.make(whole.data(), kChunkSize);
    EXPECT_TRUE(std::equal(whole.begin(), whole.end(), buffer.data()));
}

TEST(OverwritePlan, FixedPatternIsFilledOnceAndOnlyTheCountIsDrawn) {
    EngineHarness h;
    // NumberOfWrites 4 gives three passes of 0x55 per chunk. The buffer is filled once, and each
    // chunk only draws its count.
    h.set(SettingKey::NumberOfWrites, 4);
    h.set(SettingKey::OverwritePattern, 5);
    PatternBuffer buffer(h.random);
    OverwritePlan plan(*h.prefs, h.random, buffer);
    plan.startFork();
    for (int chunk = 0; chunk < 3; ++chunk) {
        const std::int64_t n = plan.chunkPassCount();
        for (std::int64_t left = n; left >= 1; --left) {
            plan.beforePass(left);
            ASSERT_TRUE(filledWith(buffer, 0x55));
            plan.afterPass();
        }
    }
    // Three chunks drew three values, one count each; a fixed pattern draws nothing else.
    EXPECT_EQ(h.random.next(), valueAfter(3));  // one value per chunk, nothing else
}

TEST(OverwritePlan, RandomUserPatternRefillsAfterEveryPassFromTheSettingAsItStandsNow) {
    EngineHarness h;
    h.set(SettingKey::NumberOfWrites, 4);  // three passes
    h.set(SettingKey::OverwritePattern, 2);
    PatternBuffer buffer(h.random);
    OverwritePlan plan(*h.prefs, h.random, buffer);
    plan.startFork();
    ASSERT_EQ(plan.chunkPassCount(), 3);
    plan.beforePass(3);
    plan.afterPass();
    // The first random pass took the fork's fill, the refill after it and the count.
    EXPECT_EQ(h.random.next(), valueAfter(65536 + 1 + 65536));

    // A pattern committed meanwhile is what the next refill uses; the user pattern of the fork
    // (random) still decides that a refill happens.
    h.set(SettingKey::OverwritePattern, 6);
    plan.beforePass(2);
    plan.afterPass();
    // The refill used pattern 6 (0xAA), the setting as it stands now, while the fork's user
    // pattern stays random.
    EXPECT_EQ(buffer.pattern(), kPatternAA);
    EXPECT_TRUE(filledWith(buffer, 0xAA));
    EXPECT_EQ(plan.userPattern(), kPatternRandom);
}

TEST(OverwritePlan, StandardsAreReadAgainBeforeEveryPass) {
    EngineHarness h;
    h.set(SettingKey::NumberOfWrites, 4);  // three passes
    h.set(SettingKey::OverwritePattern, 3);
    PatternBuffer buffer(h.random);
    OverwritePlan plan(*h.prefs, h.random, buffer);
    plan.startFork();
    ASSERT_EQ(plan.chunkPassCount(), 3);
    plan.beforePass(3);
    // Before DoD is turned on, the first of three passes is pattern 3 (zeros).
    EXPECT_EQ(buffer.pattern(), kPatternZeros);
    plan.afterPass();
    h.set(SettingKey::DoDSanitize, 1);
    plan.beforePass(2);
    // With DoD turned on between passes, pass two of three is the middle of DoD's tail (0x55,
    // 0xAA, random), so it writes 0xAA.
    EXPECT_EQ(buffer.pattern(), kPatternAA);
    plan.afterPass();
    // The count of the next chunk sees the standard too.
    EXPECT_EQ(plan.chunkPassCount(), 3);
    h.set(SettingKey::NSA, 1);
    // With DoD and NSA both on, the minimum rises to 5.
    EXPECT_EQ(plan.chunkPassCount(), 5);
}

// ---- settings-summary lines ----

struct SummaryRow {
    Standards standards;
    std::int64_t doePattern;
    const char* settingsLine;  // with "NumberOfWrites" 2 and "OverwritePattern" 3
    const char* standardsLine;
};

class SummaryLines : public ::testing::TestWithParam<SummaryRow> {};

TEST_P(SummaryLines, EveryStandardsCombination) {
    const SummaryRow& row = GetParam();
    SettingsValues v = SettingsValues::factoryDefaults();
    v.set(SettingKey::NumberOfWrites, 2);
    v.set(SettingKey::OverwritePattern, 3);
    v.set(SettingKey::DoEPattern, row.doePattern);
    v.set(SettingKey::DoDSanitize, row.standards.dodSanitize);
    v.set(SettingKey::NSA, row.standards.nsa);
    v.set(SettingKey::DoE, row.standards.doe);
    // The settings line reports the pass count after the standards raise it, so NumberOfWrites 2
    // reads 1 with no standards, 3 with DoD or NSA, and 5 with DoD and NSA. The standards line
    // puts "NSA" in place of the count wherever NSA is on.
    const SettingsSummary lines = settingsSummaryLines(v);
    EXPECT_EQ(lines.settingsLine, row.settingsLine);
    EXPECT_EQ(lines.standardsLine, row.standardsLine);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SummaryLines,
    ::testing::Values(
        SummaryRow{none(), 0, "Settings: Number of writes: 1, Write Pattern: Zeros (0x0000) ",
                   "Government Standards: No Standards , Number of writes: 0, Standards Write Pattern: N/A"},
        SummaryRow{
            dod(), 0, "Settings: Number of writes: 3, Write Pattern: Zeros (0x0000) ",
            "Government Standards: DoD Sanitize , Number of writes: 3, Standards Write Pattern: Zeros and "
            "Ones, Ones and Zeros, Random"},
        SummaryRow{nsa(), 0, "Settings: Number of writes: 3, Write Pattern: Zeros (0x0000) ",
                   "Government Standards: NSA , Number of writes: NSA, Standards Write Pattern: NSA"},
        SummaryRow{
            {true, true, false},
            0,
            "Settings: Number of writes: 5, Write Pattern: Zeros (0x0000) ",
            "Government Standards: DoD Sanitize NSA , Number of writes: 3 and NSA, Standards Write Pattern: "
            "Zeros and Ones, Ones and Zeros, Random, and NSA"},
        SummaryRow{
            doe(), 0, "Settings: Number of writes: 3, Write Pattern: Zeros (0x0000) ",
            "Government Standards: DoE Final Pattern Zeros (0x0000) , Number of writes: 3, Standards Write "
            "Pattern: Random, Random, Final Pattern Zeros (0x0000) "},
        SummaryRow{
            {true, false, true},
            1,
            "Settings: Number of writes: 5, Write Pattern: Zeros (0x0000) ",
            "Government Standards: DoD Sanitize DoE Final Pattern Ones (0xFFFF) , Number of writes: 5, "
            "Standards Write Pattern: Zeros and Ones, Ones and Zeros, Random, Random, Final Pattern Ones "
            "(0xFFFF) "},
        SummaryRow{
            {false, true, true},
            2,
            "Settings: Number of writes: 3, Write Pattern: Zeros (0x0000) ",
            "Government Standards: NSA DoE Final Pattern Zeros and Ones (0x5555) , Number of writes: NSA and "
            "3, Standards Write Pattern: NSA and Random, Random, Final Pattern Zeros and Ones (0x5555) "},
        SummaryRow{
            {true, true, true},
            3,
            "Settings: Number of writes: 5, Write Pattern: Zeros (0x0000) ",
            "Government Standards: DoD Sanitize NSA DoE Final Pattern Ones and Zeros (0xAAAA) , Number of "
            "writes: NSA and 5, Standards Write Pattern:  NSA and, Zeros and Ones, Ones and Zeros, Random, "
            "Random, Final Pattern Ones and Zeros (0xAAAA) "},
        // A DoE final pattern beyond the list names zeros.
        SummaryRow{
            doe(), 9, "Settings: Number of writes: 3, Write Pattern: Zeros (0x0000) ",
            "Government Standards: DoE Final Pattern Zeros (0x0000) , Number of writes: 3, Standards Write "
            "Pattern: Random, Random, Final Pattern Zeros (0x0000) "}),
    [](const auto& row) {
        // Rows are named after their DoE pattern code.
        return korvane::test::rowName(row.index, "DoE pattern " + std::to_string(row.param.doePattern));
    });

struct SettingsLineRow {
    std::int64_t numberOfWrites;
    std::int64_t overwritePattern;
    bool dodSanitize;
    const char* line;
};

class SettingsLine : public ::testing::TestWithParam<SettingsLineRow> {};

TEST_P(SettingsLine, NamesCountAndPattern) {
    const SettingsLineRow& row = GetParam();
    SettingsValues v = SettingsValues::factoryDefaults();
    v.set(SettingKey::NumberOfWrites, row.numberOfWrites);
    v.set(SettingKey::OverwritePattern, row.overwritePattern);
    v.set(SettingKey::DoDSanitize, row.dodSanitize);
    // Only the settings line is checked here; the standards line stays at the factory default
    // apart from DoD.
    EXPECT_EQ(settingsSummaryLines(v).settingsLine, row.line);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SettingsLine,
    ::testing::Values(
        // Factory settings: the maker's pattern names both values.
        SettingsLineRow{0, 0, false, "Settings: Number of writes: Dovrel, Write Pattern: Dovrel "},
        SettingsLineRow{12, 0, true, "Settings: Number of writes: Dovrel, Write Pattern: Dovrel "},
        // The random count is reported as 0, raised by a standard like any count.
        SettingsLineRow{0, 2, false, "Settings: Number of writes: 0, Write Pattern: Random "},
        SettingsLineRow{0, 4, true, "Settings: Number of writes: 3, Write Pattern: Ones (0xFFFF) "},
        // The count every chunk really receives.
        SettingsLineRow{1, 5, false,
                        "Settings: Number of writes: 1, Write Pattern: Zeros and Ones (0x5555) "},
        SettingsLineRow{12, 6, false,
                        "Settings: Number of writes: 15, Write Pattern: Ones and Zeros (0xAAAA) "},
        SettingsLineRow{16, 3, true, "Settings: Number of writes: 35, Write Pattern: Zeros (0x0000) "},
        // Codes without a text of their own read as the maker's pattern; only 0 hides the count.
        SettingsLineRow{3, 1, false, "Settings: Number of writes: 2, Write Pattern: Dovrel "},
        SettingsLineRow{3, 7, false, "Settings: Number of writes: 2, Write Pattern: Dovrel "}),
    [](const auto& row) {
        // substr(10) drops the 10 characters of "Settings: " from the test name.
        return korvane::test::rowName(row.index, std::string(row.param.line).substr(10));
    });

TEST(SummaryLines, FactorySettings) {
    // With factory settings, the count and the pattern both read as the maker's pattern, and no
    // standard is named.
    const SettingsSummary lines = settingsSummaryLines(SettingsValues::factoryDefaults());
    EXPECT_EQ(lines.settingsLine, "Settings: Number of writes: Dovrel, Write Pattern: Dovrel ");
    EXPECT_EQ(lines.standardsLine,
              "Government Standards: No Standards , Number of writes: 0, Standards Write Pattern: N/A");
}

}  // namespace
}  // namespace korvane
