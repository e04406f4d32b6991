// SPDX-License-Identifier: GPL-3.0-or-later
// The progress area: records handed over from workers without waiting for the main thread, the
// engine's states never overdrawn by an older record, and the figures as a person reads them.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <thread>

#include "desktop/engine/ProgressTexts.h"
#include "desktop/engine/ProgressView.h"
#include "run/DisplayStates.h"
#include "support/ParamNames.h"

namespace korvane::desktop {
namespace {

// A main thread that must never be waited for: the test's own thread runs no events meanwhile.
class UnreachableMainThread final : public MainThread {
public:
    void post(std::function<void()>) override { ADD_FAILURE() << "posted"; }
    bool invoke(std::function<void()>) override {
        ADD_FAILURE() << "a worker waited for the main thread";
        return false;
    }
};

// A record of a run one file of `total` bytes overwritten three times, `done` bytes into it.
DisplayFields record(std::int64_t done, std::int64_t total) {
    ProgressFigures f;
    f.step = RunStep::ShreddingNames;
    f.item = "/home/u/big.bin";
    f.file = f.item;
    f.filesTotal = 1;
    f.data = total;
    f.overwritten = done;
    f.toOverwrite = 3 * total;
    f.fraction = static_cast<double>(done) / static_cast<double>(f.toOverwrite);
    ProgressRecord r{progressPercent(done, total), done, total, f};
    return progressFields(r);
}

TEST(ProgressView, WorkersHandOverRecordsWithoutWaitingAndTheNewestIsDrawn) {
    ProgressView view;
    UnreachableMainThread main;
    std::thread worker([&] {
        for (std::int64_t i = 1; i <= 2000; ++i) view.takeProgress(record(i * 131072, 2000 * 131072), main);
    });
    worker.join();  // would never return if a hand-off waited for this thread's event loop
    EXPECT_EQ(view.bar()->value(), 0) << "nothing is drawn off the main thread";

    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(view.bar()->value(), ProgressView::kBarSteps / 3);
    EXPECT_EQ(view.percent()->text(), QStringLiteral("33.33%"));
    EXPECT_EQ(view.overwritten()->text(), QStringLiteral("250 MiB of 750 MiB"));
    EXPECT_EQ(view.data()->toolTip(), QStringLiteral("262,144,000 bytes"));
}

TEST(ProgressView, AStateSetAfterARecordIsNotOverdrawnByIt) {
    ProgressView view;
    UnreachableMainThread main;
    std::thread([&] { view.takeProgress(record(131072, 262144), main); }).join();
    // The run's end, posted by the worker after its last record, arrives first here.
    DisplayFields end{0, false, "00.00%", "0", "0"};
    end.figures.ended = true;
    end.figures.fraction = 1;
    view.setFields(end);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(view.percent()->text(), QStringLiteral("0.00%"));
    EXPECT_EQ(view.heading()->text(), QStringLiteral("Progress"));
    EXPECT_EQ(view.labelText(), QString());
}

// What a person reads during a run: a big file whose bar stops short of its end until the run
// has ended, and a run of many small files counted by files; the step in plain words, and the
// file named as the user knows it.
struct FiguresRow {
    const char* name;
    ProgressFigures figures;
    const char* heading;
    const char* label;
    const char* percent;
    const char* files;
    const char* data;
    const char* overwritten;
    const char* rate;
};

class ProgressFiguresShown : public ::testing::TestWithParam<FiguresRow> {};

TEST_P(ProgressFiguresShown, AsAPersonReadsThem) {
    const FiguresRow& row = GetParam();
    ProgressView view;
    DisplayFields fields;
    // The engine's own counters say the opposite (a full bar, a zero total); they are not shown.
    fields.bar = 100;
    fields.percent = "100.00%";
    fields.figures = row.figures;
    view.setFields(fields);
    EXPECT_EQ(view.heading()->text(), QString::fromUtf8(row.heading));
    EXPECT_EQ(view.labelText(), QString::fromUtf8(row.label));
    EXPECT_EQ(view.percent()->text(), QString::fromUtf8(row.percent));
    EXPECT_LT(view.bar()->value(), view.bar()->maximum());
    EXPECT_EQ(view.files()->text(), QString::fromUtf8(row.files));
    EXPECT_EQ(view.data()->text(), QString::fromUtf8(row.data));
    EXPECT_EQ(view.overwritten()->text(), QString::fromUtf8(row.overwritten));
    EXPECT_EQ(view.rate()->text(), QString::fromUtf8(row.rate));
}

ProgressFigures figures(RunStep step, std::string item, std::string file, std::uint64_t done,
                        std::uint64_t total, std::int64_t data, std::int64_t overwritten,
                        std::int64_t toOverwrite, double fraction, std::optional<std::int64_t> left) {
    ProgressFigures f;
    f.step = step;
    f.item = std::move(item);
    f.file = std::move(file);
    f.filesDone = done;
    f.filesTotal = total;
    f.data = data;
    f.overwritten = overwritten;
    f.toOverwrite = toOverwrite;
    f.fraction = fraction;
    f.secondsLeft = left;
    return f;
}

constexpr std::int64_t GiB = std::int64_t{1} << 30;

INSTANTIATE_TEST_SUITE_P(
    Rows, ProgressFiguresShown,
    ::testing::Values(FiguresRow{"big_file_at_its_last_byte",
                                 figures(RunStep::Removing, "/home/u/big.bin", "/home/u/big.bin", 0, 1,
                                         2 * GiB, 6 * GiB, 6 * GiB, 0.999999, std::nullopt),
                                 "Overwriting", "/home/u/big.bin", "99.99%", "0 of 1", "2.00 GiB",
                                 "6.00 GiB of 6.00 GiB", ""},
                      FiguresRow{"many_small_files",
                                 figures(RunStep::Removing, "/home/u/Notes", "", 1234, 5000, 100000,
                                         2468 * 20, 200000, 0.25, 960),
                                 "Removing", "/home/u/Notes", "25.00%", "1,234 of 5,000", "97.7 KiB",
                                 "48.2 KiB of 195 KiB", "About 16 minutes left"},
                      FiguresRow{"names_of_a_folder",
                                 figures(RunStep::ShreddingNames, "/home/u/Notes", "", 0, 5000, 100000,
                                         100000, 200000, 0.5, 45),
                                 "Shredding names", "/home/u/Notes", "50.00%", "0 of 5,000", "97.7 KiB",
                                 "97.7 KiB of 195 KiB", "About 45 seconds left"},
                      FiguresRow{"the_journal",
                                 figures(RunStep::OverwritingJournal, "Backup (/media/u/Backup)", "", 0, 0, 0,
                                         0, 0, 0.75, std::nullopt),
                                 "Overwriting the journal", "Backup (/media/u/Backup)", "75.00%", "\u2013",
                                 "0 bytes", "0 bytes of 0 bytes", ""}),
    [](const auto& row) { return std::string(row.param.name); });

struct BytesRow {
    std::int64_t bytes;
    const char* text;
};

class ReadableBytes : public ::testing::TestWithParam<BytesRow> {};

TEST_P(ReadableBytes, HaveThreeFiguresAndABinaryUnit) {
    EXPECT_EQ(readableBytes(GetParam().bytes), QString::fromUtf8(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Rows, ReadableBytes,
                         ::testing::Values(BytesRow{0, "0 bytes"}, BytesRow{1, "1 byte"},
                                           BytesRow{1023, "1023 bytes"}, BytesRow{1024, "1.00 KiB"},
                                           BytesRow{1536, "1.50 KiB"}, BytesRow{524288, "512 KiB"},
                                           BytesRow{1572864, "1.50 MiB"}, BytesRow{1023 * 1024, "1.00 MiB"},
                                           BytesRow{std::int64_t{5} << 40, "5.00 TiB"}),
                         [](const auto& row) { return korvane::test::rowName(row.index, row.param.text); });

TEST(ProgressTexts, TimeLeftInWordsAPersonWouldUse) {
    EXPECT_EQ(timeLeftText(0.4), QStringLiteral("About 0 seconds left"));
    EXPECT_EQ(timeLeftText(1), QStringLiteral("About 1 second left"));
    EXPECT_EQ(timeLeftText(45), QStringLiteral("About 45 seconds left"));
    EXPECT_EQ(timeLeftText(89), QStringLiteral("About 1 minute left"));
    EXPECT_EQ(timeLeftText(600), QStringLiteral("About 10 minutes left"));
    EXPECT_EQ(timeLeftText(3600), QStringLiteral("About 1 hour left"));
    EXPECT_EQ(timeLeftText(4800), QStringLiteral("About 1 hour 20 minutes left"));
}

TEST(ProgressRate, MeasuresTheRecentSpeedAndTheTimeLeftOnlyWhereTheTotalLiesAhead) {
    constexpr std::int64_t MiB = 1 << 20;
    ProgressRate rate;
    rate.sample(0, 0);
    rate.sample(0.5, 5 * MiB);
    EXPECT_EQ(rate.bytesPerSecond(), std::nullopt) << "too soon to say";
    rate.sample(2, 20 * MiB);
    ASSERT_TRUE(rate.bytesPerSecond().has_value());
    EXPECT_DOUBLE_EQ(*rate.bytesPerSecond(), 10.0 * MiB);
    EXPECT_DOUBLE_EQ(*rate.secondsLeft(20 * MiB, 120 * MiB), 10.0);
    // A run of files: the done counter runs ahead of the total, so nothing is promised.
    EXPECT_EQ(rate.secondsLeft(20 * MiB, 10 * MiB), std::nullopt);

    // The disk slows down: after a while the speed follows it.
    for (int s = 3; s <= 30; ++s) rate.sample(s, 20 * MiB + (s - 2) * MiB);
    EXPECT_DOUBLE_EQ(*rate.bytesPerSecond(), 1.0 * MiB);

    // A counter that went back is a new run.
    rate.sample(31, MiB);
    EXPECT_EQ(rate.bytesPerSecond(), std::nullopt);
}

}  // namespace
}  // namespace korvane::desktop
