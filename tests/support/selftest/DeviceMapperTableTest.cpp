// SPDX-License-Identifier: GPL-3.0-or-later
// The table that fails chosen sectors: a range placed wrong fails blocks the test did not mean
// and leaves the ones it meant working.

#include <gtest/gtest.h>

#include "support/DeviceMapper.h"

namespace korvane::test {
namespace {

struct TableCase {
    std::vector<SectorRange> failing;
    std::string table;
};

class ErrorTable : public ::testing::TestWithParam<TableCase> {};

TEST_P(ErrorTable, FailsExactlyTheRanges) {
    EXPECT_EQ(errorTable("/dev/loop9", 1000, GetParam().failing), GetParam().table);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ErrorTable,
    ::testing::Values(
        TableCase{{}, "0 1000 linear /dev/loop9 0\n"},
        TableCase{{{100, 50}}, "0 100 linear /dev/loop9 0\n100 50 error\n150 850 linear /dev/loop9 150\n"},
        TableCase{{{0, 10}, {990, 50}}, "0 10 error\n10 980 linear /dev/loop9 10\n990 10 error\n"},
        // Unsorted and overlapping: one error segment, no sector mapped twice.
        TableCase{{{300, 100}, {200, 150}, {0, 0}},
                  "0 200 linear /dev/loop9 0\n200 200 error\n400 600 linear /dev/loop9 400\n"},
        TableCase{{{2000, 10}}, "0 1000 linear /dev/loop9 0\n"}));

}  // namespace
}  // namespace korvane::test
