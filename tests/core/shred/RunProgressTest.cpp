// SPDX-License-Identifier: GPL-3.0-or-later
// The run's honest figures: planned from the items as found, so the totals never climb and the
// bar only grows, ending at its end only when the run has; what a declined or failed item was to
// take leaves the totals; a time left only once the run has gone long enough to tell, with the
// time spent waiting for a person left out.

#include <gtest/gtest.h>

#include "shred/RunProgress.h"
#include "support/ParamNames.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;

class RunProgressTest : public ::testing::Test {
protected:
    RunProgress::Clock::time_point now{};
    RunProgress progress{[this] { return now; }};

    // One overwrite of a file of `bytes`, in chunks as the fork writer reports them.
    void overwriteFile(const std::string& shown, std::int64_t bytes, std::int64_t chunk = 131072) {
        progress.beginFile(shown);
        for (std::int64_t at = 0; at < bytes; at += chunk) progress.overwrote(std::min(chunk, bytes - at));
        progress.endFile();
    }
};

// A folder of 4 small files, then a big file: through every step the totals stay as planned,
// the fraction only grows and stays below 1 until the run has ended.
TEST_F(RunProgressTest, TotalsAreKnownAtTheStartAndTheBarEndsOnlyAtTheEnd) {
    progress.plan({EntryMeasure{4, 4, 4 * 4096, 2}, EntryMeasure{1, 1, 8 << 20, 3}});
    std::vector<ProgressFigures> seen;
    const auto look = [&] { seen.push_back(progress.figures()); };

    progress.beginEntry("/home/u/Docs");
    progress.setStep(RunStep::ShreddingNames);
    for (int i = 0; i < 4; ++i) overwriteFile("/home/u/Docs/f" + std::to_string(i), 4096), look();
    progress.setStep(RunStep::Removing);
    for (int i = 0; i < 4; ++i)
        overwriteFile("/home/u/Docs/f" + std::to_string(i), 4096), progress.fileDone(), look();
    progress.endEntry();
    progress.beginEntry("/home/u/big.bin");
    for (int pass = 0; pass < 3; ++pass) {
        progress.setStep(pass < 2 ? RunStep::ShreddingNames : RunStep::Removing);
        progress.beginFile("/home/u/big.bin");
        for (int mib = 0; mib < 8; ++mib) progress.overwrote(1 << 20), look();
        progress.endFile();
    }
    progress.fileDone();
    look();

    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].filesTotal, 5u);
        EXPECT_EQ(seen[i].data, 4 * 4096 + (8 << 20));
        EXPECT_EQ(seen[i].toOverwrite, 2 * 4 * 4096 + 3 * (8 << 20));
        EXPECT_LT(seen[i].fraction, 1.0);
        if (i > 0) {
            EXPECT_GE(seen[i].fraction, seen[i - 1].fraction);
        }
    }
    EXPECT_EQ(seen.back().filesDone, 5u);
    EXPECT_EQ(seen.back().overwritten, seen.back().toOverwrite);
    EXPECT_EQ(seen.back().item, "/home/u/big.bin");
    // The small files weigh by their flushes, not only by their few bytes.
    EXPECT_GT(seen[7].fraction, 0.05);

    progress.end();
    EXPECT_TRUE(progress.figures().ended);
    EXPECT_DOUBLE_EQ(progress.figures().fraction, 1.0);
}

// The step, the item as chosen and the file being overwritten, as the user named them.
TEST_F(RunProgressTest, NamesTheStepTheItemAndTheFile) {
    progress.plan({EntryMeasure{1, 1, 100, 3}});
    progress.setStep(RunStep::Measuring);
    EXPECT_EQ(progress.figures().step, RunStep::Measuring);
    progress.beginEntry("/home/u/a.txt");
    progress.setStep(RunStep::Checking);
    progress.setStep(RunStep::ShreddingNames);
    progress.beginFile("/home/u/a.txt");
    ProgressFigures f = progress.figures();
    EXPECT_EQ(f.step, RunStep::ShreddingNames);
    EXPECT_EQ(f.item, "/home/u/a.txt");
    EXPECT_EQ(f.file, "/home/u/a.txt");
    progress.endFile();
    EXPECT_EQ(progress.figures().file, "");
    progress.setStep(RunStep::OverwritingJournal);
    EXPECT_EQ(progress.figures().step, RunStep::OverwritingJournal);
}

// What a declined item was to take leaves the run; an item put back after part of its work keeps
// only that part; files a fill removes are not the run's files.
TEST_F(RunProgressTest, WhatIsNotDoneLeavesTheTotals) {
    progress.plan({EntryMeasure{10, 10, 10 * 4096, 2}, EntryMeasure{3, 3, 3 * 4096, 2}, EntryMeasure{}});
    progress.beginEntry("/declined");
    progress.endEntry();
    ProgressFigures f = progress.figures();
    EXPECT_EQ(f.filesTotal, 3u);
    EXPECT_EQ(f.data, 3 * 4096);
    EXPECT_EQ(f.toOverwrite, 2 * 3 * 4096);

    progress.beginEntry("/put-back");
    progress.setStep(RunStep::ShreddingNames);
    overwriteFile("/put-back/a", 4096);
    progress.endEntry();
    f = progress.figures();
    EXPECT_EQ(f.filesTotal, 0u);
    EXPECT_EQ(f.toOverwrite, 4096);
    EXPECT_EQ(f.overwritten, 4096);

    progress.beginEntry("Volume");
    progress.setStep(RunStep::FillingFreeSpace);
    progress.fillRemaining(1 << 30);
    progress.fileDone();
    f = progress.figures();
    EXPECT_EQ(f.filesDone, 0u);
    EXPECT_EQ(f.data, 3 * 4096 + (1 << 30));
}

// A fill's total is the free space it means to fill, corrected as the volume is measured again.
TEST_F(RunProgressTest, FillFollowsItsCorrectedTarget) {
    progress.plan({EntryMeasure{}});
    progress.beginEntry("Scratch");
    progress.setStep(RunStep::FillingFreeSpace);
    progress.fillRemaining(100 << 20);
    for (int i = 0; i < 60; ++i) progress.overwrote(1 << 20);
    EXPECT_NEAR(progress.figures().fraction, 0.6, 1e-9);
    // The volume had less room than first measured: 20 MiB more fill it.
    progress.fillRemaining(20 << 20);
    ProgressFigures f = progress.figures();
    EXPECT_EQ(f.data, 80 << 20);
    EXPECT_NEAR(f.fraction, 0.75, 1e-9);
    for (int i = 0; i < 25; ++i) progress.overwrote(1 << 20);  // a little past the target
    EXPECT_LT(progress.figures().fraction, 1.0);
}

struct TimeLeftRow {
    const char* what;
    std::chrono::milliseconds worked;
    std::int64_t doneMiB;  // of 100 MiB
    std::optional<std::int64_t> secondsLeft;
};

class TimeLeftTest : public RunProgressTest, public ::testing::WithParamInterface<TimeLeftRow> {};

TEST_P(TimeLeftTest, OnlyOnceMeaningful) {
    const TimeLeftRow& row = GetParam();
    progress.plan({EntryMeasure{1, 0, 100 << 20, 1}});
    progress.beginEntry("/f");
    progress.overwrote(0);  // the work's clock starts with the first overwrite
    now += row.worked;
    progress.overwrote(row.doneMiB << 20);
    EXPECT_EQ(progress.figures().secondsLeft, row.secondsLeft) << row.what;
}

INSTANTIATE_TEST_SUITE_P(Rows, TimeLeftTest,
                         ::testing::Values(TimeLeftRow{"too soon", 2s, 50, std::nullopt},
                                           TimeLeftRow{"too little done", 10s, 0, std::nullopt},
                                           TimeLeftRow{"a tenth in 4 s", 4s, 10, 36},
                                           TimeLeftRow{"half in 10 s", 10s, 50, 10},
                                           TimeLeftRow{"under a second left", 50s, 99, std::nullopt}),
                         [](const auto& row) { return test::rowName(row.index, row.param.what); });

// A question the person takes a minute to answer says nothing of the disk's pace.
TEST_F(RunProgressTest, WaitingForAnAnswerIsNotWork) {
    progress.plan({EntryMeasure{1, 0, 100 << 20, 1}, EntryMeasure{1, 0, 100 << 20, 1}});
    progress.beginEntry("/a");
    progress.overwrote(0);
    now += 5s;
    progress.overwrote(100 << 20);
    progress.endEntry();
    progress.waiting(true);
    now += 60s;
    progress.waiting(false);
    progress.beginEntry("/b");
    now += 5s;
    progress.overwrote(50 << 20);
    // 150 MiB in 10 s of work: 50 MiB more take about 3 s.
    EXPECT_EQ(progress.figures().secondsLeft, 3);
}

}  // namespace
}  // namespace korvane
