// SPDX-License-Identifier: GPL-3.0-or-later
// A folder dropped on the window, shredded through Shred List with its confirmation answered,
// as a user does it: the folder goes, the progress area comes to rest, the log keeps the run.

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "AppFixture.h"
#include "desktop/app/MainWindow.h"
#include "desktop/engine/ProgressView.h"
#include "desktop/platform/QtAlertPresenter.h"

namespace korvane::desktop::test {
namespace {

using korvane::test::exists;
using korvane::test::makeFileOfSize;
using korvane::test::readFile;
using korvane::test::writeFile;

// The texts of the log's lines, without their time stamps and line ends.
std::vector<std::string> logTexts(const std::string& log) {
    std::vector<std::string> texts;
    std::size_t start = 0;
    for (std::size_t end; (end = log.find("\r\n", start)) != std::string::npos; start = end + 2) {
        const std::string line = log.substr(start, end - start);
        // "2024-03-05 14:07:09 +0100 text": the stamp is three words.
        std::size_t at = 0;
        for (int blanks = 0; blanks < 3 && at != std::string::npos; ++blanks) at = line.find(' ', at + 1);
        texts.push_back(at == std::string::npos ? line : line.substr(at + 1));
    }
    return texts;
}

bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

class EndToEnd : public AppFixture {};

TEST_F(EndToEnd, ADroppedFolderConfirmedWithYesIsGoneTheDisplayRestsAndTheLogHoldsTheRun) {
    ASSERT_FALSE(options_.logFilePath.empty());
    ASSERT_TRUE(startsWith(options_.logFilePath, stateHome_)) << "the log goes to the test's own folder";
    launch();
    setSetting(SettingKey::ActivityLog, 1);

    const std::string folder = dir_ / "Project Files";
    ::mkdir(folder.c_str(), 0700);
    ::mkdir((folder + "/sub").c_str(), 0700);
    writeFile(folder + "/notes.txt", "private notes");
    writeFile(folder + "/sub/b.txt", "more");
    makeFileOfSize(folder + "/data.bin", 300000);

    ASSERT_TRUE(drop({folder}));
    // The confirmation's buttons are No (the default), Yes and Yes to all.
    AlertAnswers::setNextAnswer(Answer::Yes);
    window().shredListButton()->click();
    ASSERT_TRUE(waitFor([&] { return !app().engine().workersRunning(); }, 60000));
    // The end state reaches the window through the event loop, after the worker is done.
    QCoreApplication::processEvents();

    EXPECT_FALSE(exists(folder));
    EXPECT_EQ(AlertAnswers::takeNext(), std::nullopt) << "exactly one question was asked";

    const ProgressView& progress = app().progress();
    EXPECT_EQ(progress.bar()->maximum(), ProgressView::kBarSteps) << "determinate again";
    EXPECT_EQ(progress.bar()->value(), 0);
    EXPECT_EQ(progress.percent()->text(), QStringLiteral("0.00%"));
    EXPECT_EQ(progress.files()->text(), QStringLiteral("\u2013"));
    EXPECT_EQ(progress.data()->text(), QStringLiteral("\u2013"));
    EXPECT_EQ(progress.rate()->text(), QString());
    EXPECT_EQ(progress.labelText(), QString());
    EXPECT_FALSE(progress.yesToAll()->isChecked());
    EXPECT_FALSE(progress.cancelFreespaceButton()->isEnabled());

    ASSERT_TRUE(waitFor([&] { return exists(options_.logFilePath); }));
    const std::vector<std::string> lines = logTexts(readFile(options_.logFilePath));
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines.front(), "Log opened");
    EXPECT_EQ(lines.back(), "Log closed");
    auto find = [&](const std::string& prefix) {
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (startsWith(lines[i], prefix)) return static_cast<long>(i);
        return -1L;
    };
    const long begin = find("File name shredding begin"), end = find("File name shredding end"),
               item = find("Shredding Item: " + dir_.path() + "/"),
               shredded = find("File shredded successfully: ");
    EXPECT_GT(begin, 0);
    EXPECT_GT(end, begin);
    EXPECT_GT(item, end);
    EXPECT_GT(shredded, item);
}

// The run's outcome stays what it was; the log that could not be written is said on the console
// (standard error) and in the log window.
TEST_F(EndToEnd, ALogThatCannotBeWrittenIsSaidOnTheConsoleAndInTheLogWindow) {
    const std::string logFolder = options_.logFilePath.substr(0, options_.logFilePath.rfind('/'));
    writeFile(logFolder, "a file where the log's folder belongs");
    launch();
    setSetting(SettingKey::ActivityLog, 1);
    setSetting(SettingKey::ConfirmFiles, 0);
    const std::string file = dir_ / "a.txt";
    writeFile(file, "x");

    ASSERT_TRUE(drop({file}));
    window().shredListButton()->click();
    ASSERT_TRUE(waitFor([&] { return !app().engine().workersRunning(); }, 60000));
    QCoreApplication::processEvents();

    EXPECT_FALSE(exists(file));
    const std::string failure =
        "The activity log was not written to " + options_.logFilePath + ": Not a directory";
    bool said = false;
    for (const std::string& line : consoleLines()) said = said || startsWith(line, failure);
    EXPECT_TRUE(said);
    app().logWindow().showLog(app().logger());
    EXPECT_TRUE(waitFor(
        [&] { return app().logWindow().shownText().startsWith(QString::fromStdString(failure)); }, 10000))
        << app().logWindow().shownText().toStdString();
}

}  // namespace
}  // namespace korvane::desktop::test
