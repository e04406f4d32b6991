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

DisplayFields record(std::int64_t done, std::int64_t total) {
    return progressFields(ProgressRecord{progressPercent(done, total), done, total});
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
    EXPECT_EQ(view.bar()->value(), 100);
    EXPECT_EQ(view.percent()->text(), QStringLiteral("100.00%"));
    EXPECT_EQ(view.done()->text(), QStringLiteral("250 MiB"));
    EXPECT_EQ(view.done()->toolTip(), QStringLiteral("262,144,000 bytes"));
}

TEST(ProgressView, AStateSetAfterARecordIsNotOverdrawnByIt) {
    ProgressView view;
    UnreachableMainThread main;
    std::thread([&] { view.takeProgress(record(131072, 262144), main); }).join();
    // The run's end, posted by the worker after its last record, arrives first here.
    view.setFields(DisplayFields{0, false, "00.00%", "0", "0"});
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(view.percent()->text(), QStringLiteral("00.00%"));
    EXPECT_EQ(view.total()->text(), QStringLiteral("0 bytes"));
}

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
