// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "cli/ProgressText.h"

namespace korvane::cli {
namespace {

using namespace std::chrono_literals;

TEST(ProgressText, SizesForPeople) {
    // Each row pairs a byte count with its text: below 1024 the count stays whole in B, and from
    // 1024 up it is divided by 1024 per unit and shown to three significant digits, so 1536 gives
    // 1.50 KiB, 10240 gives 10.0 KiB and 84155199488 gives 78.4 GiB.
    const std::pair<std::int64_t, const char*> rows[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.00 KiB"},
        {1536, "1.50 KiB"},
        {10240, "10.0 KiB"},
        {1048576, "1.00 MiB"},
        {536870912, "512 MiB"},
        {1073741824, "1.00 GiB"},
        {84155199488, "78.4 GiB"},
    };
    // The byte count is streamed on failure so the failing row can be told apart.
    for (const auto& [bytes, text] : rows) EXPECT_EQ(sizeText(bytes), text) << bytes;
}

TEST(ProgressText, Durations) {
    EXPECT_EQ(durationText(0s), "0:00");
    EXPECT_EQ(durationText(42s), "0:42");
    EXPECT_EQ(durationText(725s), "12:05");
    // Past an hour a third field appears: 3723 s is 1 h, 2 min and 3 s.
    EXPECT_EQ(durationText(3723s), "1:02:03");
    // A negative duration shows as zero, never with a sign.
    EXPECT_EQ(durationText(-5s), "0:00");
}

TEST(ProgressText, DecimalFieldsOnly) {
    EXPECT_EQ(decimalField("1048576"), 1048576);
    // Only a whole string of digits parses: an empty string, a trailing space or a decimal point
    // each gives no value.
    EXPECT_EQ(decimalField(""), std::nullopt);
    EXPECT_EQ(decimalField("12 "), std::nullopt);
    EXPECT_EQ(decimalField("00.00%"), std::nullopt);
}

TEST(ProgressText, TimeLeftFromTheRateSeenAndOnlyWhileDoneIsBelowTotal) {
    TimeLeft left;
    const auto t0 = TimeLeft::Clock::time_point{} + 100s;
    left.sample(t0, 0);
    EXPECT_EQ(left.estimate(0, 1000), std::nullopt) << "no rate from one sample";
    left.sample(t0 + 1s, 100);  // 100 bytes per second
    // The rate is 100 bytes in 1 s, so the remaining 900 bytes take 9 s.
    EXPECT_EQ(left.estimate(100, 1000), 9s);
    // Once done reaches the total there is nothing left to estimate.
    EXPECT_EQ(left.estimate(1000, 1000), std::nullopt);
    EXPECT_EQ(left.estimate(1200, 1000), std::nullopt) << "the done counter ran ahead of the total";
    // A counter that went back (a fill taken off it) starts the rate afresh.
    left.sample(t0 + 2s, 10);
    EXPECT_EQ(left.estimate(10, 1000), std::nullopt);
}

// One column budget and the exact line expected within it.
struct FiguresCase {
    std::size_t room;
    std::string line;
};

class RunFigures : public ::testing::TestWithParam<FiguresCase> {};

// The whole run's figures; a narrow line loses the speed, then the bytes, then the files, and
// never the percentage or the time left, nor a piece of one.
TEST_P(RunFigures, DropTheLeastNeededFirst) {
    ProgressFigures f;
    f.step = RunStep::ShreddingNames;
    f.filesDone = 812;
    f.filesTotal = 1000;
    // 1288490188 bytes shows as 1.20 GiB of 3 << 30, which is 3.00 GiB.
    f.overwritten = 1288490188;
    f.toOverwrite = 3LL << 30;
    f.fraction = 0.625;
    f.secondsLeft = 15;
    // The second argument, 45 MiB per second, is the speed the line shows.
    EXPECT_EQ(runFigures(f, 45.0 * (1 << 20), GetParam().room), GetParam().line);
}

// At 20 and at 5 columns the line still holds the percentage and time left, so it can be wider
// than a room too small for them.
INSTANTIATE_TEST_SUITE_P(
    Widths, RunFigures,
    ::testing::Values(FiguresCase{80,
                                  "62.5%  812 of 1000 files  1.20 GiB of 3.00 GiB  45.0 MiB/s  0:15 left"},
                      FiguresCase{40, "62.5%  812 of 1000 files  0:15 left"},
                      FiguresCase{20, "62.5%  0:15 left"}, FiguresCase{5, "62.5%  0:15 left"}));

TEST(ProgressText, ThePercentageReaches100OnlyAtTheEnd) {
    ProgressFigures f;
    f.fraction = 0.99996;
    // 0.99996 would round to 100.0, so the percentage stays at 99.9 until the run has ended.
    EXPECT_EQ(percentOf(f), 99.9);
    f.ended = true;
    EXPECT_EQ(percentOf(f), 100.0);
}

struct FitCase {
    std::string name;
    std::size_t width;
    std::string line;
};

class FitNameAndFigures : public ::testing::TestWithParam<FitCase> {};

// A narrow terminal shortens the name in its middle and keeps every figure whole.
TEST_P(FitNameAndFigures, ShortensTheNameNeverTheFigures) {
    // The figures are the same in every case; only the name and the width change.
    EXPECT_EQ(fitNameAndFigures(GetParam().name, "1.00 MiB written", GetParam().width), GetParam().line);
}

// Widths count display columns, not bytes, and at 19 and 10 columns no shortened name fits beside
// the figures, so only the figures are shown.
INSTANTIATE_TEST_SUITE_P(Widths, FitNameAndFigures,
                         ::testing::Values(FitCase{"big.bin", 80, "big.bin  1.00 MiB written"},
                                           FitCase{"a-long-name.bin", 26,
                                                   "a-\xE2\x80\xA6"
                                                   "e.bin  1.00 MiB written"},
                                           FitCase{"\xC3\xA9t\xC3\xA9-\xC3\xA9t\xC3\xA9.txt", 24,
                                                   "\xC3\xA9\xE2\x80\xA6.txt  1.00 MiB written"},
                                           FitCase{"a-long-name.bin", 19, "1.00 MiB written"},
                                           FitCase{"a-long-name.bin", 10, "1.00 MiB written"}));

}  // namespace
}  // namespace korvane::cli
