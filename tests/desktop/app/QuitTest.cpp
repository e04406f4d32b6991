// SPDX-License-Identifier: GPL-3.0-or-later
// Quitting: the question while a volume's free space is being filled, requests from elsewhere
// refused without one, and the last work every termination does.

#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <thread>

#include "AppFixture.h"
#include "desktop/app/MainWindow.h"
#include "platform/ProcessRandom.h"
#include "settings-store/QSettingsDefaultsStore.h"
#include "shred/RunState.h"
#include "support/EngineFakes.h"

namespace korvane::desktop::test {
namespace {

using korvane::test::NotificationLog;
using korvane::test::readFile;

// What QCoreApplication::quit() and the platform's quit requests deliver. quit() itself does
// nothing outside QApplication::exec(), which a test does not run.
void sendQuitEvent() {
    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
}

class Quitting : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        launch();
    }
    // The engine posts the free-space notification from its worker; so does this.
    void postFreespace(std::optional<std::string> volume) {
        std::thread([&] { app().notifications().post(kFreespaceNotification, volume); }).join();
    }
    QPushButton* sheetButton(const QString& text) {
        for (QAbstractButton* b : controller().quitSheet()->buttons())
            if (b->text() == text) return qobject_cast<QPushButton*>(b);
        return nullptr;
    }
    bool anyMessageBoxShown() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(w) && w->isVisible()) return true;
        return false;
    }
};

TEST_F(Quitting, TheQuitCommandDuringAFillAsksOnASheetAndNoLeavesTheJobRunning) {
    NotificationLog seen(app().notifications(), {kLoggerLogNotification, kLoggerCloseNotification});
    postFreespace("/media/u/Backup");
    ASSERT_TRUE(controller().freespaceShreddingInProgress());

    window().actions().quit->trigger();
    QMessageBox* sheet = controller().quitSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->parentWidget(), &window());
    EXPECT_EQ(sheet->text(), QString::fromUtf8(kQuitSheetTitle));
    EXPECT_EQ(sheet->informativeText(), QString::fromUtf8(kQuitSheetMessage));
    ASSERT_EQ(sheet->buttons().size(), 2);
    ASSERT_NE(sheetButton(QStringLiteral("No")), nullptr);
    ASSERT_NE(sheetButton(QStringLiteral("Yes")), nullptr);
    EXPECT_EQ(sheet->defaultButton(), sheetButton(QStringLiteral("No")));
    EXPECT_EQ(sheet->escapeButton(), sheetButton(QStringLiteral("No"))) << "Escape never quits";

    window().actions().quit->trigger();  // asked again while the sheet is up: still one sheet
    EXPECT_EQ(controller().quitSheet(), sheet);

    sheetButton(QStringLiteral("No"))->click();
    ASSERT_TRUE(waitFor([&] { return controller().quitSheet() == nullptr; }));
    EXPECT_TRUE(controller().freespaceShreddingInProgress());
    EXPECT_TRUE(exitStatuses().empty());
    EXPECT_TRUE(seen.seen().empty());
}

TEST_F(Quitting, YesOnTheSheetQuitsAtOnce) {
    NotificationLog seen(app().notifications(), {kLoggerLogNotification, kLoggerCloseNotification});
    postFreespace("/media/u/Backup");
    window().actions().quit->trigger();
    ASSERT_NE(controller().quitSheet(), nullptr);
    sheetButton(QStringLiteral("Yes"))->click();
    EXPECT_EQ(exitStatuses(), std::vector<int>{0});
    EXPECT_FALSE(controller().freespaceShreddingInProgress());
    EXPECT_EQ(seen.seen(),
              (std::vector<std::string>{"DovrelLoggerLogNotification|File->Quit interrupted shredding",
                                        "DovrelLoggerCloseNotification"}));
}

// Quitting during a run of items leaves the item in hand partly shredded: asked first, No the
// default and the Escape key's answer; Yes quits.
TEST_F(Quitting, TheQuitCommandDuringARunOfItemsAsksFirst) {
    ProcessRandom random;
    RunState run(random);
    app().engine().runStarted(run, {"/home/u/Mail Archive", "/home/u/b.txt"});
    window().actions().quit->trigger();
    QMessageBox* sheet = controller().quitSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->text(), QString::fromUtf8(kQuitRunTitle));
    EXPECT_EQ(sheet->informativeText(),
              QStringLiteral("2 items are being shredded; quitting now leaves /home/u/Mail Archive partly "
                             "shredded: quit anyway?"));
    EXPECT_EQ(sheet->defaultButton(), sheetButton(QStringLiteral("No")));
    EXPECT_EQ(sheet->escapeButton(), sheetButton(QStringLiteral("No")));
    sheetButton(QStringLiteral("No"))->click();
    ASSERT_TRUE(waitFor([&] { return controller().quitSheet() == nullptr; }));
    EXPECT_TRUE(exitStatuses().empty());

    window().actions().quit->trigger();
    ASSERT_NE(controller().quitSheet(), nullptr);
    sheetButton(QStringLiteral("Yes"))->click();
    EXPECT_EQ(exitStatuses(), std::vector<int>{0});
    app().engine().runEnded(run);
}

TEST_F(Quitting, RequestsFromElsewhereAreRefusedWithoutAQuestionWhileAFillRuns) {
    postFreespace("/media/u/Backup");
    sendQuitEvent();  // another menu, the platform
    QTest::qWait(100);
    ::raise(SIGTERM);  // the system
    QTest::qWait(100);
    EXPECT_TRUE(exitStatuses().empty());
    EXPECT_FALSE(anyMessageBoxShown());
    EXPECT_TRUE(window().isVisible());
    bool said = false;
    for (const std::string& line : consoleLines()) said = said || line.find("Not quitting on signal 15") == 0;
    EXPECT_TRUE(said);

    postFreespace(std::nullopt);  // the fill ends
    sendQuitEvent();
    EXPECT_TRUE(waitFor([&] { return exitStatuses() == std::vector<int>{0}; }));
}

// Every way of ending: the last work is done once, the quit line comes before the log closes.
enum class Ending { QuitCommand, CloseButton, QuitEvent, TerminateSignal, YesOnTheSheet };

class EveryTermination : public AppFixture, public ::testing::WithParamInterface<Ending> {};

TEST_P(EveryTermination, SavesTheSettingsAndPostsTheQuitLineBeforeTheLogCloses) {
    launch();
    setSetting(SettingKey::ActivityLog, 1);
    setSetting(SettingKey::NumberOfWrites, 4);
    NotificationLog seen(app().notifications(), {kLoggerLogNotification, kLoggerCloseNotification});
    // A run under way with a log open.
    app().notifications().post(kLoggerOpenNotification);
    app().notifications().post(kLoggerLogNotification, std::string("a line of the run"));

    switch (GetParam()) {
        case Ending::QuitCommand:
            window().actions().quit->trigger();
            break;
        case Ending::CloseButton:
            window().close();
            break;
        case Ending::QuitEvent:
            sendQuitEvent();
            break;
        case Ending::TerminateSignal:
            ::raise(SIGTERM);
            break;
        case Ending::YesOnTheSheet:
            std::thread([&] {
                app().notifications().post(kFreespaceNotification, std::string("/v"));
            }).join();
            AlertAnswers::setNextAnswer(Answer::Yes);
            window().actions().quit->trigger();
            break;
    }
    ASSERT_TRUE(waitFor([&] { return !exitStatuses().empty(); }, 10000));
    QTest::qWait(50);
    EXPECT_EQ(exitStatuses(), std::vector<int>{0}) << "one termination";

    const std::vector<std::string> s = seen.seen();
    ASSERT_GE(s.size(), 3u);
    EXPECT_EQ(s[s.size() - 2], "DovrelLoggerLogNotification|File->Quit interrupted shredding");
    EXPECT_EQ(s.back(), "DovrelLoggerCloseNotification");

    const std::string log = readFile(options_.logFilePath);
    const std::size_t quitLine = log.find(" File->Quit interrupted shredding\r\n");
    ASSERT_NE(quitLine, std::string::npos);
    EXPECT_LT(log.find(" a line of the run\r\n"), quitLine);
    EXPECT_EQ(log.substr(log.size() - 12), "Log closed\r\n");
    EXPECT_EQ(log.find("Log closed"), log.size() - 12) << "the quit line is the last line before the close";

    // The settings were written to the file before the log closed.
    ASSERT_TRUE(options_.settingsPath.has_value());
    QSettingsDefaultsStore stored(*options_.settingsPath);
    EXPECT_TRUE(stored.boolForKey("ActivityLog"));
    EXPECT_EQ(stored.integerForKey("NumberOfWrites"), 4);
    EXPECT_TRUE(stored.contains("My Window"));
}

INSTANTIATE_TEST_SUITE_P(Ways, EveryTermination,
                         ::testing::Values(Ending::QuitCommand, Ending::CloseButton, Ending::QuitEvent,
                                           Ending::TerminateSignal, Ending::YesOnTheSheet),
                         [](const ::testing::TestParamInfo<Ending>& row) {
                             switch (row.param) {
                                 case Ending::QuitCommand:
                                     return std::string("QuitCommand");
                                 case Ending::CloseButton:
                                     return std::string("CloseButton");
                                 case Ending::QuitEvent:
                                     return std::string("QuitEvent");
                                 case Ending::TerminateSignal:
                                     return std::string("TerminateSignal");
                                 case Ending::YesOnTheSheet:
                                     return std::string("YesOnTheSheet");
                             }
                             return std::string();
                         });

TEST_F(Quitting, DestroyingTheApplicationWhileAJobWaitsForTheMainThreadLetsTheJobFinishFirst) {
    setSetting(SettingKey::ConfirmFiles, 0);
    setSetting(SettingKey::ConfirmSSD, 0);
    const std::string file = dir_ / "in hand.bin";
    korvane::test::makeFileOfSize(file, 400000);
    ASSERT_TRUE(drop({file}));
    window().shredListButton()->click();
    // The job now waits for this thread to take its progress; the thread never will.
    ASSERT_TRUE(app().engine().workersRunning());
    AppFixture::TearDown();  // must neither hang nor tear anything down under the job
    EXPECT_FALSE(korvane::test::exists(file)) << "the job went on without the main thread and finished";
}

// The process as main() runs it: Quit during a run of files ends the program at once, after the
// last work, without waiting for the run and without tearing anything down under it. Runs in a
// child process (a death test), which works in a folder this test made and reads afterwards.
TEST_F(Quitting, QuittingDuringARunOfFilesEndsTheProcessAtOnceWithTheLogClosed) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string shared = dir_.path();
    // The child runs this test again from the start: it must keep the parent's folder.
    if (!std::getenv("KORVANE_QUIT_TEST_FOLDER")) env_.set("KORVANE_QUIT_TEST_FOLDER", shared);
    EXPECT_EXIT(
        {
            // The child made a folder of its own in SetUp, which its sudden end would leave behind.
            AppFixture::TearDown();
            std::filesystem::remove_all(dir_.path());
            const std::string folder = std::getenv("KORVANE_QUIT_TEST_FOLDER");
            options_.settingsPath = folder + "/settings.ini";
            options_.logFilePath = folder + "/log.txt";
            options_.hooks.exitApplication = [](int status) { QCoreApplication::exit(status); };
            options_.hooks.console = systemConsole();
            launch();
            setSetting(SettingKey::ConfirmFiles, 0);
            setSetting(SettingKey::ConfirmSSD, 0);
            setSetting(SettingKey::ActivityLog, 1);
            korvane::test::makeFileOfSize(folder + "/large.bin", 16 << 20);
            drop({folder + "/large.bin"});
            // The run is held in hand, its log open, at its first line after "Log opened": the
            // quit then comes during the run however busy the machine is, and the run never
            // ends by itself.
            std::atomic<bool> held{false};
            const std::thread::id mainThread = std::this_thread::get_id();
            const auto holdRun = app().notifications().addObserver(
                kLoggerLogNotification, [&held, mainThread](const Notification& line) {
                    if (line.object == std::string(kLogOpenedText) ||
                        std::this_thread::get_id() == mainThread)
                        return;
                    held = true;
                    for (;;) ::pause();
                });
            (void)holdRun;
            window().shredListButton()->click();
            if (!waitFor([&] { return held.load(); })) std::exit(3);
            AlertAnswers::setNextAnswer(Answer::Yes);  // to the question a run in hand asks
            QTimer::singleShot(0, [this] { window().actions().quit->trigger(); });
            std::exit(app().exec() + 100);  // not reached while the run goes on
        },
        ::testing::ExitedWithCode(0),
        "Quitting while shredding is under way.*\nIn hand, may be partly shredded: [^\n]*/large\\.bin\n");

    const std::string log = readFile(shared + "/log.txt");
    const std::size_t quitLine = log.find(" File->Quit interrupted shredding\r\n");
    ASSERT_NE(quitLine, std::string::npos) << log;
    EXPECT_EQ(log.find("Log closed\r\n", quitLine), log.size() - 12);
    EXPECT_NE(readFile(shared + "/settings.ini").find("ActivityLog=true"), std::string::npos);
}

}  // namespace
}  // namespace korvane::desktop::test
