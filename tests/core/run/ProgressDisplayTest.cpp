// SPDX-License-Identifier: GPL-3.0-or-later
// What the display is given for a run's progress, and how: the record's texts, and a hand-off
// the worker waits for beside a label it does not wait for.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <future>
#include <limits>
#include <set>

#include "core/shred/ForkWriterTestSupport.h"
#include "run/DisplayStates.h"
#include "run/ShreddingEngine.h"
#include "support/EngineFakes.h"
#include "support/ParamNames.h"
#include "support/TempDir.h"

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
    engine.showActivity(Activity(Activity::Kind::Overwriting, "a.txt"));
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

// A run of a folder of small files and a big file, as the display sees it: the totals are known
// from the first figures on and never climb, the bar only grows and reaches its end with the
// run, and every file is named as the user knows it, never by the random name it carries.
TEST(RunFigures, KnownFromTheStartNeverClimbingNeverRandom) {
    test::EngineHarness h;
    h.set(SettingKey::ConfirmFiles, 0);
    h.set(SettingKey::ConfirmFolders, 0);
    h.set(SettingKey::NumberOfWrites, 2);
    test::TempDir dir;
    const std::string folder = dir / "Docs";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((folder + "/sub").c_str(), 0700), 0);
    std::set<std::string> userNames{folder + "/sub"};
    for (int i = 0; i < 20; ++i) {
        const std::string f = folder + (i % 2 ? "/sub/f" : "/f") + std::to_string(i);
        test::writeFile(f, "one line\n");
        userNames.insert(f);
    }
    const std::string big = dir / "big.bin";
    test::makeFileOfSize(big, 3 << 20);
    userNames.insert(big);

    std::vector<std::string> list{folder, big};
    h.engine.shredDroppedFile(list);

    std::vector<ProgressFigures> seen;
    {
        std::lock_guard l(h.display.m);
        for (const DisplayFields& f : h.display.fields) seen.push_back(f.figures);
    }
    const auto first = std::find_if(seen.begin(), seen.end(), [](const ProgressFigures& f) {
        return f.step != RunStep::Measuring && f.filesTotal > 0;
    });
    ASSERT_NE(first, seen.end());
    EXPECT_EQ(first->filesTotal, 21u);
    // Two overwrites of every file, three of the one chosen by itself.
    EXPECT_EQ(first->toOverwrite, 2 * (first->data - (3 << 20)) + 3 * (3 << 20));
    double fraction = 0;
    for (auto it = first; it != seen.end(); ++it) {
        SCOPED_TRACE(it - seen.begin());
        if (it->ended) {
            EXPECT_EQ(it + 1, seen.end());
            break;
        }
        EXPECT_EQ(it->filesTotal, first->filesTotal);
        EXPECT_EQ(it->toOverwrite, first->toOverwrite);
        EXPECT_GE(it->fraction, fraction);
        EXPECT_LT(it->fraction, 1.0);
        fraction = it->fraction;
        EXPECT_TRUE(it->file.empty() || userNames.count(it->file)) << it->file;
        EXPECT_TRUE(it->item.empty() || it->item == folder || it->item == big) << it->item;
    }
    ASSERT_TRUE(seen.back().ended);
    EXPECT_EQ(seen.back().filesDone, 21u);
    EXPECT_EQ(seen.back().overwritten, first->toOverwrite);
    EXPECT_FALSE(test::exists(folder));
    EXPECT_FALSE(test::exists(big));
}

// An item the user declines leaves the run's totals at once.
TEST(RunFigures, ADeclinedItemLeavesTheTotals) {
    test::EngineHarness h;
    h.set(SettingKey::ConfirmFiles, 1);
    test::TempDir dir;
    test::makeFileOfSize(dir / "keep", 1 << 20);
    test::makeFileOfSize(dir / "go", 1 << 20);
    h.alerts.answers = {Answer::No, Answer::Yes};
    std::vector<std::string> list{dir / "keep", dir / "go"};
    std::vector<ProgressFigures> atAlerts;
    h.alerts.onAlert = [&](const Question&) {
        std::lock_guard l(h.display.m);
        atAlerts.push_back(h.display.fields.back().figures);
    };
    h.engine.shredDroppedFile(list);
    ASSERT_EQ(atAlerts.size(), 2u);
    EXPECT_EQ(atAlerts[0].filesTotal, 2u);
    EXPECT_EQ(atAlerts[1].filesTotal, 1u);
    EXPECT_EQ(atAlerts[1].toOverwrite, 3 << 20);
    EXPECT_TRUE(test::exists(dir / "keep"));
}

}  // namespace
}  // namespace korvane
