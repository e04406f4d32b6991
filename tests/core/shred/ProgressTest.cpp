// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <limits>

#include "shred/Progress.h"
#include "support/EngineFakes.h"
#include "support/ParamNames.h"

namespace korvane {
namespace {

struct PercentRow {
    std::int64_t done;
    std::int64_t total;
    double pcn;
};

class ProgressPercent : public ::testing::TestWithParam<PercentRow> {};

// Zero total yields 100 whatever done is, a done above total is capped at 100, and a negative done
// is not clamped: -131071 of 262144 stays just under -50.
TEST_P(ProgressPercent, IsDoneOverTotalCappedAtHundred) {
    EXPECT_DOUBLE_EQ(progressPercent(GetParam().done, GetParam().total), GetParam().pcn);
}

// Plain ratios: 1 of 8 gives 12.5 and 3 of 40 gives 7.5, while 1572864 of 524288, three times the
// total, is capped at 100.
INSTANTIATE_TEST_SUITE_P(Rows, ProgressPercent,
                         ::testing::Values(PercentRow{0, 0, 100.0},  // nothing in the total yet
                                           PercentRow{131072, 0, 100.0}, PercentRow{1, 8, 12.5},
                                           PercentRow{3, 40, 7.5}, PercentRow{1572864, 524288, 100.0},
                                           PercentRow{-131071, 262144, -131071 * 100.0 / 262144}),
                         [](const auto& row) {
                             return korvane::test::rowName(
                                 row.index, "done " + std::to_string(row.param.done) + " total " +
                                                std::to_string(row.param.total));
                         });

TEST(ProgressRecord, TakesTheRunsCounters) {
    test::EngineHarness h;
    RunState run(h.random);
    // 131072 shredded of 524288 is a quarter, so pcn is 25, and bytes and total come straight from
    // the two counters.
    run.mDeepPathSize = 524288;
    run.mDeepShreddedSize = 131072;
    const ProgressRecord r = progressRecordOf(run);
    EXPECT_DOUBLE_EQ(r.pcn, 25.0);
    EXPECT_EQ(r.bytes, 131072);
    EXPECT_EQ(r.total, 524288);
}

}  // namespace
}  // namespace korvane
