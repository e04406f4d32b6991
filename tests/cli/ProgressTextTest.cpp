// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "cli/ProgressText.h"

namespace korvane::cli {
namespace {

using namespace std::chrono_literals;

TEST(ProgressText, SizesForPeople) {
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
    for (const auto& [bytes, text] : rows) EXPECT_EQ(sizeText(bytes), text) << bytes;
}

TEST(ProgressText, Durations) {
    EXPECT_EQ(durationText(0s), "0:00");
    EXPECT_EQ(durationText(42s), "0:42");
    EXPECT_EQ(durationText(725s), "12:05");
    EXPECT_EQ(durationText(3723s), "1:02:03");
    EXPECT_EQ(durationText(-5s), "0:00");
}

TEST(ProgressText, DecimalFieldsOnly) {
    EXPECT_EQ(decimalField("1048576"), 1048576);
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
    EXPECT_EQ(left.estimate(100, 1000), 9s);
    EXPECT_EQ(left.estimate(1000, 1000), std::nullopt);
    EXPECT_EQ(left.estimate(1200, 1000), std::nullopt) << "the done counter ran ahead of the total";
    // A counter that went back (a fill taken off it) starts the rate afresh.
    left.sample(t0 + 2s, 10);
    EXPECT_EQ(left.estimate(10, 1000), std::nullopt);
}

TEST(ProgressText, LineShowsWhatIsKnown) {
    EXPECT_EQ(progressLine("a.txt", "37.25%", 1048576, 2097152, 42s),
              "a.txt  37.25%  1.00 MiB of 2.00 MiB  0:42 left");
    EXPECT_EQ(progressLine("checking for protected folders", "", std::nullopt, std::nullopt, std::nullopt),
              "checking for protected folders");
    EXPECT_EQ(progressLine("b", "100.00%", 3, 0, std::nullopt), "b  100.00%  3 B of 0 B");
}

struct FitCase {
    std::string name;
    std::size_t width;
    std::string line;
};

class FitNameAndFigures : public ::testing::TestWithParam<FitCase> {};

// A narrow terminal shortens the name in its middle and keeps every figure whole.
TEST_P(FitNameAndFigures, ShortensTheNameNeverTheFigures) {
    EXPECT_EQ(fitNameAndFigures(GetParam().name, "1.00 MiB written", GetParam().width), GetParam().line);
}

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
