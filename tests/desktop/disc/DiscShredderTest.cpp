// SPDX-License-Identifier: GPL-3.0-or-later
// "Shred Disc..." with its windows, over the fake recorder: the chooser, the window-modal
// progress on the main window, libburn's words when a step fails.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTreeWidget>

#include "core/disc/DiscTestSupport.h"
#include "core/disc/FakeDisc.h"
#include "desktop/disc/DiscDriveChooser.h"
#include "desktop/disc/DiscShredder.h"
#include "desktop/platform/QtMainThread.h"

namespace korvane::desktop {
namespace {

using Calls = std::vector<std::string>;

// Accepts null, because the view returns no chooser, progress or message before that window has
// been made.
template <class Widget>
bool shown(Widget* w) {
    return w && w->isVisible();
}

// Processes events in slices of up to 20 ms until done holds or ms has passed, then asks done once
// more, so a condition that turns true at the last moment still counts.
bool waitFor(const std::function<bool()>& done, int ms = 30000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// A full disc with 64 blocks of 2048 bytes free, which is 131,072 bytes; the chooser shows this as
// "131,072 bytes free" and the recorder logs the burn as "burn 64x2048".
MediaFacts dvdrw() {
    MediaFacts m;
    m.status = DiscStatus::Full;
    m.profile = 0x1a;
    m.profileName = "DVD+RW";
    m.freeBytes = 64 * 2048;
    return m;
}

class DiscShredderTest : public ::testing::Test {
protected:
    DiscShredderTest() {
        // Two drives: the first holds the disc above; the second has empty facts, which the
        // chooser shows as "not known".
        recorder.drives = {DriveEntry{"/dev/sr0", "ASUS", "DRW-24D5MT", true, dvdrw()},
                           DriveEntry{"/dev/sr1", "LITE-ON", "iHAS124", false, {}}};
        recorder.facts = dvdrw();
        // The main window is shown so that the window-modal chooser, progress and message have a
        // visible parent.
        window.show();
        // Each test waits until ended reaches exactly 1, i.e. until the view's ended signal has
        // fired once for the whole flow.
        QObject::connect(&shredder.view(), &QtDiscShredView::ended, [this] { ++ended; });
    }
    // Starts the command and answers the chooser with the first drive.
    void startAndChooseFirstDrive() {
        shredder.shredDisc();
        ASSERT_TRUE(waitFor([&] { return shown(shredder.view().chooser()); }));
        DiscDriveChooser* chooser = shredder.view().chooser();
        ASSERT_NE(chooser, nullptr);
        EXPECT_EQ(chooser->windowModality(), Qt::WindowModal);
        // Erase stays disabled until a drive row is selected.
        EXPECT_FALSE(chooser->eraseButton()->isEnabled());
        chooser->driveList()->setCurrentItem(chooser->driveList()->topLevelItem(0));
        ASSERT_TRUE(chooser->eraseButton()->isEnabled());
        chooser->eraseButton()->click();
    }

    korvane::test::PatternSetting setting{4};
    ProcessRandom random;
    QtMainThread mainThread;
    korvane::test::FakeRecorder recorder;
    QMainWindow window;
    // Declared last because it is constructed with references to the members above; members are
    // built in declaration order and destroyed in reverse, so those members outlive it.
    DiscShredder shredder{&window, mainThread, setting.prefs(), random, &recorder};
    int ended = 0;
};

TEST_F(DiscShredderTest, ChooserListsTheDrivesWithTheirDiscs) {
    shredder.shredDisc();
    ASSERT_TRUE(waitFor([&] { return shredder.view().chooser() != nullptr; }));
    DiscDriveChooser* chooser = shredder.view().chooser();
    ASSERT_NE(chooser, nullptr);
    QTreeWidget* list = chooser->driveList();
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("ASUS DRW-24D5MT (/dev/sr0)"));
    EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("DVD+RW, full, 131,072 bytes free"));
    EXPECT_TRUE(list->topLevelItem(1)->text(1).startsWith(QStringLiteral("not known")));

    chooser->reject();
    ASSERT_TRUE(waitFor([&] { return ended == 1; }));
    // A rejected chooser ends the flow after the drive scan, without acquiring any drive.
    EXPECT_EQ(recorder.calls(), Calls{"scan"});
}

TEST_F(DiscShredderTest, AFullRunShowsEachStepInAWindowModalProgressOnTheMainWindow) {
    startAndChooseFirstDrive();
    ASSERT_TRUE(waitFor([&] { return shown(shredder.view().progress()); }));
    QProgressDialog* progress = shredder.view().progress();
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->windowModality(), Qt::WindowModal);
    EXPECT_EQ(progress->parentWidget(), &window);
    ASSERT_TRUE(waitFor([&] { return ended == 1; }));
    EXPECT_FALSE(progress->isVisible());
    // The recorder logs each call in order: acquire the chosen drive, read the media, erase, read
    // again, burn the free space, erase again, then release and eject.
    EXPECT_EQ(recorder.calls(), (Calls{"scan", "acquire /dev/sr0", "media", "erase", "media", "burn 64x2048",
                                       "erase again", "release, eject"}));
    // The fake keeps what was burnt: all 131,072 free bytes, each 0xFF.
    EXPECT_EQ(recorder.burntData, std::vector<unsigned char>(64 * 2048, 0xFF));
    EXPECT_FALSE(shredder.running());
}

TEST_F(DiscShredderTest, AFailedBurnIsShownInLibburnsWordsAndTheFlowWaitsForTheUser) {
    // The burn fails with this message, which the message box shows word for word as its
    // informative text.
    recorder.burnResult = Error{EIO, "SORRY 0x20148 Cannot write desired amount of 32768 bytes."};
    startAndChooseFirstDrive();
    ASSERT_TRUE(waitFor([&] { return shown(shredder.view().message()); }));
    QMessageBox* box = shredder.view().message();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(box->text(), QStringLiteral("Overwriting the whole disc with the pattern failed."));
    EXPECT_EQ(box->informativeText(),
              QStringLiteral("SORRY 0x20148 Cannot write desired amount of 32768 bytes."));
    // The flow stops at the failed burn until the box is dismissed, so ended is still 0.
    EXPECT_EQ(recorder.calls().back(), "burn 64x2048");  // nothing more until the message is read
    EXPECT_EQ(ended, 0);

    box->button(QMessageBox::Ok)->click();
    ASSERT_TRUE(waitFor([&] { return ended == 1; }));
    // After OK the drive is only released: the final erase and the eject are skipped.
    EXPECT_EQ(recorder.calls().back(), "release");  // no final erase, no eject, drive let go
}

TEST_F(DiscShredderTest, WithoutDrivesTheChooserSaysSoAndOffersNoErase) {
    // With no drives the chooser shows its "noDrive" label, and erase stays disabled because there
    // is no row to select.
    recorder.drives.clear();
    shredder.shredDisc();
    ASSERT_TRUE(waitFor([&] { return shredder.view().chooser() != nullptr; }));
    DiscDriveChooser* chooser = shredder.view().chooser();
    ASSERT_NE(chooser, nullptr);
    auto* none = chooser->findChild<QLabel*>(QStringLiteral("noDrive"));
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(none->text().startsWith(QStringLiteral("No disc drive was found.")));
    EXPECT_FALSE(chooser->eraseButton()->isEnabled());
    chooser->reject();
    ASSERT_TRUE(waitFor([&] { return ended == 1; }));
    EXPECT_EQ(recorder.calls(), Calls{"scan"});
}

}  // namespace
}  // namespace korvane::desktop
