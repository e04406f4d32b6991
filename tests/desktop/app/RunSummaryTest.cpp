// SPDX-License-Identifier: GPL-3.0-or-later
// What the window says at the end of a run: counts, the reason for what was left, the time.

#include <gtest/gtest.h>

#include <QPushButton>

#include "AppFixture.h"
#include "desktop/app/DroppedItemsModel.h"
#include "desktop/app/MainWindow.h"
#include "desktop/app/RunSummary.h"
#include "desktop/platform/QtAlertPresenter.h"

namespace korvane::desktop {
namespace {

// Builds a report for one item with the given result and problems and its second member false; the
// cancelled-fill test builds one this way and then sets volume and cancelledAt itself.
EntryReport entry(std::string path, EntryResult result, std::vector<ShredProblem> problems = {}) {
    return EntryReport{std::move(path), false, result, std::move(problems)};
}

// The window's line only names the basename of the first item left and its reason, while details
// list every item left by full path, one per line. When every item is destroyed, the details stay
// empty.
TEST(RunSummary, CountsWhatWasShreddedAndSaysWhyTheRestWasNot) {
    RunReport all{{entry("/a", EntryResult::Destroyed), entry("/b", EntryResult::Destroyed)}};
    // The line starts with "Done" only when nothing was left, and 2.04 s is shown with one decimal
    // as "2.0 s".
    EXPECT_EQ(summarizeRun(all, 2.04).text, QStringLiteral("Done: 2 items shredded in 2.0 s."));
    EXPECT_EQ(summarizeRun(all, 2.04).details, QString());

    RunReport one{{entry("/a", EntryResult::Destroyed),
                   entry("/home/u/locked.txt", EntryResult::Incomplete,
                         {ShredProblem{"/home/u/locked.txt", "not removed", 13, "Permission denied"}})}};
    // With an item left, the line reads "Ended after", 75 s becomes "1 min 15 s", and the
    // problem's two texts join as "(not removed: Permission denied)".
    EXPECT_EQ(summarizeRun(one, 75).text,
              QStringLiteral("Ended after 1 min 15 s: 1 item shredded, 1 not: locked.txt (not removed: "
                             "Permission denied)."));
    EXPECT_EQ(summarizeRun(one, 75).details,
              QStringLiteral("/home/u/locked.txt (not removed: Permission denied)"));

    // Each kind of result has its own reason: NotShredded reads "not shredded", NotReached "the
    // run stopped before it" and Declined "you answered No".
    RunReport stopped{{entry("/k/Kestraven", EntryResult::NotShredded),
                       entry("/later", EntryResult::NotReached), entry("/no", EntryResult::Declined)}};
    const RunSummary s = summarizeRun(stopped, 0.21);
    // With three left, the line counts them and names only the first in report order, after "among
    // them".
    EXPECT_EQ(
        s.text,
        QStringLiteral("Ended after 0.2 s: 0 items shredded, 3 not, among them Kestraven (not shredded)."));
    EXPECT_EQ(s.details, QStringLiteral("/k/Kestraven (not shredded)\n/later (the run stopped before it)\n"
                                        "/no (you answered No)"));
}

// A cancelled fill is said as it is, never as done.
TEST(RunSummary, ACancelledFillIsNotDone) {
    // A volume entry with cancelledAt set is said as a free-space sentence with its percentage, in
    // place of the problem's own texts.
    EntryReport fill =
        entry("/media/u/Backup", EntryResult::Incomplete,
              {ShredProblem{"/media/u/Backup", "free space not all overwritten", 0, "cancelled at 47 %"}});
    fill.volume = true;
    fill.cancelledAt = 47;
    // Alone, the cancelled fill is the whole line, with no count and no duration.
    EXPECT_EQ(
        summarizeRun(RunReport{{fill}}, 23).text,
        QStringLiteral("Free-space shredding of /media/u/Backup cancelled at 47 %: the free space was not "
                       "all overwritten."));
    // Beside a destroyed item, the counts come first and the fill is not counted among the items
    // "not" shredded.
    EXPECT_EQ(summarizeRun(RunReport{{entry("/a", EntryResult::Destroyed), fill}}, 23).text,
              QStringLiteral("Ended after 23 s: 1 item shredded. Free-space shredding of /media/u/Backup "
                             "cancelled at 47 %: the free space was not all overwritten."));
    EXPECT_EQ(summarizeRun(RunReport{{fill, entry("/b", EntryResult::Declined)}}, 23).details,
              QStringLiteral("/media/u/Backup (cancelled at 47 %: the free space was not all overwritten)\n"
                             "/b (you answered No)"));
}

// What file systems keep of the shredded names is said at the end of the window's line, whatever
// became of the items.
TEST(RunSummary, SaysWhereFileSystemsKeepShreddedNames) {
    // The journal sentence comes first, then one sentence per keptMetadata pair in the order
    // given, so /x, listed twice with different places, gets two sentences.
    RunReport r{{entry("/v/d", EntryResult::Destroyed)}};
    r.namesInJournal = {"/v"};
    r.keptMetadata = {{"/x", KeptIn::FreeSpace},
                      {"/x", KeptIn::FreedInodes},
                      {"/b", KeptIn::Metadata},
                      {"/f", KeptIn::DeletedEntries}};
    EXPECT_EQ(
        summarizeRun(r, 1).text,
        QStringLiteral("Done: 1 item shredded in 1.0 s. Names may remain in the journal of /v until its free "
                       "space is shredded. Names may remain in the free space of /x until it is shredded. "
                       "Attribute values may remain in the freed inodes of /x, which shredding its free "
                       "space does not reach. /b: btrfs keeps names, attribute values and small files' "
                       "contents inside its metadata; the free-space shredding cannot reach them. Names may "
                       "remain in deleted entries of the folders on /f."));
}

// A short time keeps one decimal (0.43 gives "0.4 s"), 12.4 is rounded to whole seconds, 185 gives
// "3 min 05 s" with zero-padded seconds, and at an hour the seconds are dropped: 3725 gives "1 h
// 02 min".
TEST(RunSummary, DurationsReadLikeAClock) {
    EXPECT_EQ(durationText(0.43), QStringLiteral("0.4 s"));
    EXPECT_EQ(durationText(12.4), QStringLiteral("12 s"));
    EXPECT_EQ(durationText(185), QStringLiteral("3 min 05 s"));
    EXPECT_EQ(durationText(3725), QStringLiteral("1 h 02 min"));
}

class RunEnd : public test::AppFixture {};

TEST_F(RunEnd, TheWindowSaysHowTheRunEnded) {
    // Both confirmations are off, so the click starts the run without a question.
    launch();
    setSetting(SettingKey::ConfirmFiles, 0);
    setSetting(SettingKey::ConfirmSSD, 0);
    const std::string file = dir_ / "a.txt";
    korvane::test::writeFile(file, "x");
    ASSERT_TRUE(drop({file}));
    window().shredListButton()->click();
    ASSERT_TRUE(waitFor([&] { return !window().runSummaryText().isEmpty(); }));
    EXPECT_TRUE(window().runSummaryText().startsWith(QStringLiteral("Done: 1 item shredded in ")))
        << window().runSummaryText().toStdString();
    EXPECT_FALSE(korvane::test::exists(file));

    // The next run starts without the last one's line: its end is posted to this thread's loop,
    // which has not turned since the click.
    const std::string second = dir_ / "b.txt";
    korvane::test::writeFile(second, "y");
    ASSERT_TRUE(drop({second}));
    window().shredListButton()->click();
    // Checked right after the click, before the loop turns, so the empty line shows the click
    // itself cleared the last summary.
    EXPECT_EQ(window().runSummaryText(), QString());
    ASSERT_TRUE(waitFor([&] { return !window().runSummaryText().isEmpty(); }));
}

// An item answered No was kept on purpose: it is back in the list when the run ends.
TEST_F(RunEnd, AnItemAnsweredNoIsListedAgain) {
    launch();
    // Files are confirmed one by one here, so each queued answer is used by one item in the list's
    // order.
    setSetting(SettingKey::ConfirmFiles, 1);
    setSetting(SettingKey::ConfirmSSD, 0);
    // In the list's order, whatever it sorts by.
    const std::string keep = dir_ / "1-keep.txt";
    const std::string go = dir_ / "2-go.txt";
    korvane::test::writeFile(keep, "x");
    korvane::test::writeFile(go, "y");
    ASSERT_TRUE(drop({keep, go}));
    AlertAnswers::setNextAnswer(Answer::No);   // for the first
    AlertAnswers::setNextAnswer(Answer::Yes);  // for the second
    window().shredListButton()->click();
    ASSERT_TRUE(waitFor([&] { return !window().runSummaryText().isEmpty(); }));
    EXPECT_TRUE(korvane::test::exists(keep));
    EXPECT_FALSE(korvane::test::exists(go));
    // The declined file is the only row left once the run ends.
    EXPECT_EQ(controller().droppedItems().items(), std::vector<std::string>{keep});
}

}  // namespace
}  // namespace korvane::desktop
