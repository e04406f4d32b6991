// SPDX-License-Identifier: GPL-3.0-or-later
// Names a file manager changed before handing them over. KDE's launcher puts U+FFFD in place of
// bytes that are not UTF-8, so a selected "x-\xE9.bin" arrives as "x-\xEF\xBF\xBD.bin", which
// may name another file. Such a path is listed marked, and Shred List asks before it shreds.

#include <QLabel>
#include <QModelIndex>
#include <QPushButton>
#include <QTimer>

#include "AppFixture.h"
#include "desktop/app/DroppedItemsModel.h"
#include "desktop/app/MainWindow.h"
#include "desktop/app/ReplacedCharacters.h"
#include "desktop/platform/QtAlertPresenter.h"

namespace korvane::desktop::test {
namespace {

using korvane::test::exists;
using korvane::test::writeFile;

const std::string kFffd = "\xEF\xBF\xBD";

TEST(ReplacedCharacters, OtherSpellingsAreTheNeighboursWhoseBytesThatAreNotUtf8BecameTheReplacement) {
    korvane::test::TempDir dir;
    // What each launched name could have been, among the folder's other names.
    for (const std::string& name :
         std::vector<std::string>{"x-\xE9.bin", "x-\xE9\xFF.bin", "x-\xC3\xA9.bin", "x-e.bin", "y-\xE9.bin",
                                  "a\xE9"
                                  "b\xFF"
                                  "c",
                                  "a\xE9"
                                  "bc",
                                  "x-" + kFffd + ".bin"})
        writeFile(dir / name, "");
    struct Row {
        std::string launched;
        std::vector<std::string> expected;
    };
    const std::vector<Row> rows = {
        // One byte or a run of them that is not UTF-8; never a UTF-8 character ("é", "e").
        {"x-" + kFffd + ".bin", {dir / "x-\xE9.bin", dir / "x-\xE9\xFF.bin"}},
        {"a" + kFffd + "b" + kFffd + "c",
         {dir / ("a\xE9"
                 "b\xFF"
                 "c")}},
        {"nothing-" + kFffd, {}},
        {"x-e.bin", {}},  // no replacement: nothing to look for
    };
    for (const Row& row : rows)
        EXPECT_EQ(otherSpellings(dir / row.launched), row.expected) << visibleBytes(row.launched);
    EXPECT_EQ(otherSpellings(dir / ("gone/x-" + kFffd)), std::vector<std::string>{}) << "no folder";
}

TEST(ReplacedCharacters, VisibleBytesTellApartWhatLooksTheSame) {
    EXPECT_EQ(visibleBytes("caf\xC3\xA9 " + kFffd), "caf\xC3\xA9 " + kFffd) << "UTF-8 stays as it is";
    EXPECT_EQ(visibleBytes("x-\xE9.bin"), "x-\\xE9.bin");
    EXPECT_EQ(visibleBytes("a\nb\\xE9"), "a\\x0Ab\\\\xE9") << "a line end and a backslash are escaped";
    EXPECT_EQ(visibleBytes("\xED\xA0\x80\xC0\xAF"), "\\xED\\xA0\\x80\\xC0\\xAF")
        << "surrogates, overlong forms";
}

class ReplacedNames : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // Dolphin's case: the user selected "x-\xE9.bin"; beside it lies a file spelt as the
        // launcher hands the selection over.
        writeFile(selected_, "the file the user chose");
        writeFile(lookalike_, "a file the user did not choose");
        launch({lookalike_});
        // The engine's own confirmations are off: the question about names is asked regardless.
        setSetting(SettingKey::ConfirmFiles, 0);
        setSetting(SettingKey::ConfirmSSD, 0);
    }
    void TearDown() override {
        AlertAnswers::clear();
        AppFixture::TearDown();
    }
    const std::string selected_ = dir_ / "x-\xE9.bin";
    const std::string lookalike_ = dir_ / ("x-" + kFffd + ".bin");
};

TEST_F(ReplacedNames, TheRowIsMarkedAndTheQuestionNamesBothSpellings) {
    const DroppedItemsModel& list = controller().droppedItems();
    ASSERT_EQ(list.items(), std::vector<std::string>{lookalike_});
    const QModelIndex row = list.index(0, 0);
    EXPECT_TRUE(
        list.data(row, Qt::ToolTipRole).toString().contains(QString::fromUtf8(kUncertainNameToolTip)));
    EXPECT_FALSE(list.data(row, Qt::DecorationRole).isNull());
    EXPECT_TRUE(window().noteText().contains(QStringLiteral("may have changed the marked names")))
        << window().noteText().toStdString();

    const std::vector<UncertainName> names = list.uncertainNames();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].otherSpellings, std::vector<std::string>{selected_});
    const std::string message = uncertainNamesMessage(names);
    EXPECT_NE(message.find("Listed: " + visibleBytes(lookalike_)), std::string::npos) << message;
    EXPECT_NE(message.find("Not listed, beside it: " + visibleBytes(selected_)), std::string::npos)
        << message;
}

TEST_F(ReplacedNames, ShredListAsksFirstAndTheDefaultAnswerShredsNothing) {
    AlertAnswers::setNextAnswer(Answer::No);  // "Don't Shred", the default button
    window().shredListButton()->click();
    // The answer arrives from the event loop, before anything posted after it.
    bool answered = false;
    QTimer::singleShot(0, &window(), [&] { answered = true; });
    ASSERT_TRUE(waitFor([&] { return answered; }));
    EXPECT_EQ(controller().droppedItems().rowCount(), 1);
    EXPECT_FALSE(app().engine().workersRunning());
    EXPECT_TRUE(exists(selected_));
    EXPECT_TRUE(exists(lookalike_));

    // Answered "Shred as Listed": the listed file goes, the one beside it stays.
    AlertAnswers::setNextAnswer(Answer::Yes);
    window().shredListButton()->click();
    ASSERT_TRUE(waitFor([&] { return controller().droppedItems().rowCount() == 0; }));
    ASSERT_TRUE(waitFor([&] { return !app().engine().workersRunning(); }));
    EXPECT_FALSE(exists(lookalike_));
    EXPECT_TRUE(exists(selected_));
}

TEST_F(ReplacedNames, ALaunchedNameWithNothingThereIsNotAddedAndTheNoteSaysWhyItMayDiffer) {
    const std::string unreadable = dir_ / ("only-" + kFffd + ".txt");
    writeFile(dir_ / "only-\xE9.txt", "");
    controller().openFiles({unreadable});
    EXPECT_EQ(controller().droppedItems().rowCount(), 1) << "only the earlier row";
    const QString note = window().noteText();
    EXPECT_TRUE(note.contains(QString::fromStdString(unreadable))) << note.toStdString();
    EXPECT_TRUE(note.contains(QStringLiteral("could not read"))) << note.toStdString();
}

}  // namespace
}  // namespace korvane::desktop::test
