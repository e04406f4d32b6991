// SPDX-License-Identifier: GPL-3.0-or-later
// What the display is given for a run's progress, and how: the record's texts, and a hand-off
// the worker waits for beside a label it does not wait for.

#include <gtest/gtest.h>

#include <future>
#include <limits>

#include "core/shred/ForkWriterTestSupport.h"
#include "run/DisplayStates.h"
#include "run/ShreddingEngine.h"
#include "support/EngineFakes.h"
#include "support/ParamNames.h"

namespace korvane {
namespace {

struct FieldsRow {
    double pcn;
    double bar;
    const char* percent;
};

class ProgressFields : public ::testing::TestWithParam<FieldsRow> {};

TEST_P(ProgressFields, PercentageText) {
    const DisplayFields f = progressFields(ProgressRecord{GetParam().pcn, 0, 0});
    EXPECT_DOUBLE_EQ(f.bar, GetParam().bar);
    EXPECT_EQ(f.percent, GetParam().percent);
    EXPECT_FALSE(f.indeterminate);
}

INSTANTIATE_TEST_SUITE_P(Rows, ProgressFields,
                         ::testing::Values(FieldsRow{7.5, 7.5, "7.50%"}, FieldsRow{5, 5, "5.00%"},
                                           FieldsRow{37.25, 37.25, "37.25%"}, FieldsRow{100, 100, "100.00%"},
                                           FieldsRow{0.004, 0.004, "0.00%"}, FieldsRow{-12.5, 0, "0.00%"},
                                           FieldsRow{-0.0, 0, "0.00%"}),
                         [](const auto& row) {
                             return korvane::test::rowName(row.index, row.param.percent);
                         });

TEST(ProgressFields, CountersInDecimal) {
    const DisplayFields f =
        progressFields(ProgressRecord{50, 1572864, std::numeric_limits<std::int64_t>::max()});
    EXPECT_EQ(f.done, "1572864");
    EXPECT_EQ(f.total, "9223372036854775807");
    EXPECT_EQ(progressFields(ProgressRecord{0, -131071, 0}).done, "-131071");
}

// The record is a hand-off the worker waits for; the label is posted without waiting. Both reach
// the display on the main thread.
TEST(ProgressHandOff, RecordWaitsLabelDoesNot) {
    test::EngineHarness h;
    test::HookedDisplay display;
    test::QueuedMainThread mainThread;
    ShreddingEngine engine{EngineDependencies{*h.prefs, h.random, mainThread, display, h.alerts,
                                              h.notifications, h.volumes, h.workspace}};

    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The main thread is busy until released: a post must return at once meanwhile.
    mainThread.post([released] { released.wait(); });
    engine.showLabel("a.txt");
    {
        std::lock_guard l(display.m);
        EXPECT_TRUE(display.labels.empty());
    }
    release.set_value();

    engine.showProgress(ProgressRecord{7.5, 3, 40});
    std::lock_guard l(display.m);
    // The label was queued before the record, and the record is in once showProgress returns.
    ASSERT_EQ(display.labels.size(), 1u);
    EXPECT_EQ(display.labels[0], "a.txt");
    ASSERT_EQ(display.fields.size(), 1u);
    EXPECT_EQ(display.fields[0].percent, "7.50%");
    EXPECT_EQ(display.fields[0].total, "40");
    EXPECT_EQ(display.fields[0].done, "3");
    EXPECT_EQ(display.fieldThreads[0], mainThread.id());
    EXPECT_EQ(display.labelThreads[0], mainThread.id());
}

}  // namespace
}  // namespace korvane
