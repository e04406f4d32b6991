// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextDocument>
#include <QtTest/QTest>
#include <cerrno>

#include "desktop/log/LogTexts.h"
#include "desktop/log/LogWindow.h"
#include "desktop/platform/QtMainThread.h"
#include "log/LogLine.h"
#include "run/ShreddingEngine.h"
#include "settings/Preferences.h"
#include "support/TempDir.h"

namespace korvane::desktop {
namespace {

using test::TempDir;

constexpr std::time_t kNow = 1'700'000'000;

// A real logger posting to a real window through Qt's event loop, with its file in a folder of
// the test's own.
class LogWindowTest : public ::testing::Test {
protected:
    void TearDown() override { QCoreApplication::sendPostedEvents(); }

    void setLogging(bool on) {
        prefs.setDisplayedValue(SettingKey::ActivityLog, on ? 1 : 0);
        prefs.commitDisplayedValues();
    }
    void post(const char* name, std::optional<std::string> object = std::nullopt) {
        notifications.post(name, std::move(object));
    }
    // Shows the log the way the command does and waits for the text to arrive.
    QString shownAfterShowLog(const QString& expected) {
        window.showLog(logger);
        EXPECT_TRUE(window.isVisible());
        // A timeout shows in the text compared afterwards.
        (void)QTest::qWaitFor([&] { return window.shownText() == expected; }, 5000);
        return window.shownText();
    }
    static QString line(const char* text) {
        return QString::fromStdString(logTimeStamp(kNow)) + QLatin1Char(' ') + QString::fromUtf8(text) +
               QLatin1Char('\n');
    }

    TempDir dir;
    const std::string logPath = dir / "state/Korvane X/Korvane X Log.txt";
    InMemoryDefaultsStore store;
    Preferences prefs{store};
    NotificationCenter notifications;
    QtMainThread mainThread;
    LogWindow window;
    ActivityLog logger{ActivityLogDependencies{prefs, notifications, mainThread, window, [] { return kNow; },
                                               logPath, [](const std::string&) {}}};
};

TEST_F(LogWindowTest, WhileALogIsOpenShowsTheLiveLog) {
    setLogging(true);
    post(kLoggerOpenNotification);
    post(kLoggerLogNotification, "Shredding Item: /tmp/a b");
    post(kLoggerLogNotification, "two\nlines");
    const QString expected = line("Log opened") + line("Shredding Item: /tmp/a b") + line("two\nlines");
    EXPECT_EQ(shownAfterShowLog(expected), expected);
    EXPECT_FALSE(window.shownText().contains(QLatin1Char('\r')));
}

TEST_F(LogWindowTest, AfterARunShowsTheFilesText) {
    setLogging(true);
    post(kLoggerOpenNotification);
    post(kLoggerLogNotification, "File shredded successfully: /tmp/x");
    post(kLoggerCloseNotification);
    ASSERT_TRUE(test::exists(logPath));
    QCoreApplication::sendPostedEvents();
    window.setText("something else");  // what the view showed before must not be what passes

    const QString expected =
        line("Log opened") + line("File shredded successfully: /tmp/x") + line("Log closed");
    EXPECT_EQ(
        QString::fromStdString(test::readFile(logPath)).replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
        expected);
    EXPECT_EQ(shownAfterShowLog(expected), expected);
}

TEST_F(LogWindowTest, WithLoggingOnAndNoFileSaysTheLogIsEmpty) {
    setLogging(true);
    const QString expected = QString::fromUtf8(kLogEmptyText);
    EXPECT_EQ(shownAfterShowLog(expected), QStringLiteral("The log is empty."));
}

TEST_F(LogWindowTest, WithLoggingOffSaysHowToEnableIt) {
    setLogging(false);
    const QString expected = QString::fromUtf8(kLoggingDisabledText);
    EXPECT_EQ(shownAfterShowLog(expected),
              QStringLiteral("Logging is not enabled.\nYou can enable it in the Preferences."));
}

TEST_F(LogWindowTest, IsAReadOnlyMonospacedWindowThatComesToTheFront) {
    const auto* view = window.findChild<QPlainTextEdit*>();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isReadOnly());
    // The font asked for; which face the system resolves it to is the system's.
    EXPECT_EQ(view->font().family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    EXPECT_EQ(view->font().styleHint(), QFont::Monospace);
    EXPECT_FALSE(window.isVisible());

    window.showLog(logger);
    EXPECT_TRUE(window.isWindow());
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window, 5000));
    window.close();
    window.showLog(logger);  // the same window, shown again
    EXPECT_TRUE(window.isVisible());
}

// A log that could not be written stands above whatever the window shows, with the file and the
// system's reason.
TEST(LogTexts, AFailureStandsAboveTheNoticeOrTheLog) {
    const LogWriteFailure failure{"/s/Korvane X Log.txt", ENOTDIR, "making its folder"};
    EXPECT_EQ(
        logViewText({failure, LogNotice::Empty, {}}),
        "The activity log was not written to /s/Korvane X Log.txt: Not a directory (making its folder)\n\n"
        "The log is empty.");
    EXPECT_EQ(logViewText({std::nullopt, LogNotice::None, "a\r\n"}), "a\r\n");
}

// The live log grows line by line: a reader at its end keeps seeing the newest lines, and one
// who scrolled back to read is not pulled away.
TEST_F(LogWindowTest, FollowsTheEndUnlessTheReaderScrolledBack) {
    window.show();
    QScrollBar* bar = window.findChild<QPlainTextEdit*>()->verticalScrollBar();
    std::string text;
    for (int i = 0; i < 300; ++i) text += "line " + std::to_string(i) + "\r\n";
    window.setText(text);
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());

    text += "one more\r\n";
    window.setText(text);
    EXPECT_EQ(bar->value(), bar->maximum());

    bar->setValue(10);
    text += "and another\r\n";
    window.setText(text);
    EXPECT_EQ(bar->value(), 10);
    EXPECT_TRUE(window.shownText().endsWith(QStringLiteral("one more\nand another\n")));
}

// Hidden, the window only keeps what it is handed; it lays the text out once it opens.
TEST_F(LogWindowTest, WhileHiddenKeepsTheLogAndShowsItWhenItOpens) {
    const auto* view = window.findChild<QPlainTextEdit*>();
    setLogging(true);
    post(kLoggerOpenNotification);
    QString expected = line("Log opened");
    for (int i = 0; i < 50; ++i) {
        const std::string text = "item " + std::to_string(i);
        post(kLoggerLogNotification, text);
        expected += line(text.c_str());
        QCoreApplication::sendPostedEvents();
    }
    EXPECT_TRUE(view->document()->isEmpty()) << "nothing is laid out while hidden";
    EXPECT_EQ(window.shownText(), expected);

    window.show();
    EXPECT_EQ(view->toPlainText(), expected);
    post(kLoggerLogNotification, "while shown");
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->toPlainText() == expected + line("while shown"); }));
    EXPECT_EQ(window.shownText(), view->toPlainText());
}

}  // namespace
}  // namespace korvane::desktop
