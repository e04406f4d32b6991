// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QProxyStyle>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <QtTest/QTest>

#include "desktop/platform/QtAlertPresenter.h"
#include "support/ParamNames.h"

namespace korvane::desktop {
namespace {

// Fixture for the tests that queue next answers. TearDown clears AlertAnswers so that an answer
// one test queued but never used cannot be handed to a later test's ask or openSheet.
class QtAlertPresenterTest : public ::testing::Test {
protected:
    void TearDown() override { AlertAnswers::clear(); }
};

// Looks up a box's button by its exact visible text, converting the argument from UTF-8. It
// returns null when no button matches, so a caller that clicks the result directly relies on that
// text being present.
QAbstractButton* buttonTitled(QMessageBox& box, const char* text) {
    for (QAbstractButton* b : box.buttons())
        if (b->text() == QString::fromUtf8(text)) return b;
    return nullptr;
}

// One row of the button table: the question the box is built from and the buttons it must show.
// The first entry is the one expected to be the default.
struct ButtonRow {
    const char* name;
    Question question;
    std::vector<std::pair<const char*, Answer>> buttons;  // text and the answer it gives, default first
};

// Lets gtest name a failing row by its name instead of printing the whole struct's bytes.
void PrintTo(const ButtonRow& row, std::ostream* os) { *os << row.name; }

// Builds a question with "a.txt" as its subject unless another is given; the button tests depend
// only on its kind.
Question question(Question::Kind kind, std::string subject = "a.txt") {
    return Question(kind, std::move(subject));
}

class AlertButtons : public ::testing::TestWithParam<ButtonRow> {};

// For each row, the box has exactly the listed buttons and only the first is the default. Escape
// closes the box with the first entry's answer, and clicking any button on a new box yields that
// button's answer.
TEST_P(AlertButtons, GiveTheirAnswersAndEscapeGivesTheDefault) {
    const ButtonRow& row = GetParam();
    auto box = QtAlertPresenter::makeAlertBox(questionTexts(row.question), nullptr);
    // The count is checked first because the loop below only looks up the listed texts, so an
    // extra button would otherwise go unnoticed.
    ASSERT_EQ(box->buttons().size(), static_cast<qsizetype>(row.buttons.size()));
    for (std::size_t i = 0; i < row.buttons.size(); ++i) {
        QAbstractButton* b = buttonTitled(*box, row.buttons[i].first);
        ASSERT_NE(b, nullptr) << row.buttons[i].first;
        // True only for index 0 and false for every other button, so there is exactly one default
        // and it is the first in the list.
        EXPECT_EQ(box->defaultButton() == b, i == 0) << row.buttons[i].first;
    }
    // The box must be shown so that the key press reaches it; the test then checks that it closed.
    box->show();
    QTest::keyClick(box.get(), Qt::Key_Escape);
    EXPECT_FALSE(box->isVisible());
    // Escape maps to the first entry's answer: No for Confirm and FreeSpace, Yes (from "Proceed")
    // for Removal, Yes (from "OK") for Protected.
    EXPECT_EQ(QtAlertPresenter::answerOf(*box), row.buttons.front().second);
    // Pressing each button of a fresh box, as a person would, gives its answer.
    for (const auto& [text, answer] : row.buttons) {
        // Each click uses a new box because the Escape press above has already closed the first
        // box and set its answer.
        auto fresh = QtAlertPresenter::makeAlertBox(questionTexts(row.question), nullptr);
        buttonTitled(*fresh, text)->click();
        EXPECT_EQ(QtAlertPresenter::answerOf(*fresh), answer) << text;
    }
}

// Each instance is named after its row's name field, so a failure is reported as, for example,
// Rows/AlertButtons.GiveTheirAnswersAndEscapeGivesTheDefault/Confirm.
INSTANTIATE_TEST_SUITE_P(
    Rows, AlertButtons,
    // Escape always gives the default answer, never "Yes".
    ::testing::Values(ButtonRow{"Confirm",
                                question(Question::Kind::ConfirmItem),
                                {{"No", Answer::No}, {"Yes", Answer::Yes}, {"Yes to all", Answer::YesToAll}}},
                      ButtonRow{"FreeSpace",
                                question(Question::Kind::ConfirmFreeSpace),
                                {{"No", Answer::No}, {"Yes", Answer::Yes}}},
                      ButtonRow{"Removal",
                                question(Question::Kind::RemovalFailed),
                                {{"Proceed", Answer::Yes}, {"Stop", Answer::No}}},
                      ButtonRow{
                          "Protected", question(Question::Kind::ProtectedFolder), {{"OK", Answer::Yes}}}),
    [](const auto& row) { return std::string(row.param.name); });

// The application style of a desktop that lays out button boxes its own way.
class DesktopLayoutStyle final : public QProxyStyle {
public:
    // Keeps the QDialogButtonBox::ButtonLayout value that this style reports, so each test row can
    // imitate one desktop.
    explicit DesktopLayoutStyle(int layout) : layout_(layout) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        // Only the dialog button layout hint is overridden. QDialogButtonBox asks for it when
        // ordering its buttons, and every other hint is passed to the base style.
        if (hint == SH_DialogButtonLayout) return layout_;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

private:
    int layout_;
};

// The desktop's name, which is used only in the test name, and the layout the style reports for
// it.
struct LayoutRow {
    const char* desktop;
    QDialogButtonBox::ButtonLayout layout;
};

class AlertButtonOrder : public ::testing::TestWithParam<LayoutRow> {
protected:
    // Saves the current style's name before replacing the style, so that TearDown can restore it
    // by name.
    void SetUp() override {
        savedStyle_ = QApplication::style()->name();
        QApplication::setStyle(new DesktopLayoutStyle(GetParam().layout));
    }
    // Restores the saved style so that boxes in later tests are laid out as before.
    void TearDown() override { QApplication::setStyle(savedStyle_); }

private:
    QString savedStyle_;
};

// Under every layout, the confirm box places "Yes to all" at the left, then "Yes", then "No", with
// a wider gap before "Yes". Return and Escape both give No.
TEST_P(AlertButtonOrder, IsYesToAllAloneAtTheLeftThenYesThenTheDefaultNoOnEveryDesktop) {
    auto box = QtAlertPresenter::makeAlertBox(questionTexts(question(Question::Kind::ConfirmItem)), nullptr);
    box->show();
    // The x coordinate of a button's left edge, in the box's coordinates.
    const auto left = [&](const char* text) {
        return buttonTitled(*box, text)->mapTo(box.get(), QPoint()).x();
    };
    // The x coordinate of a button's right edge, found by mapping the point one button-width to
    // the right of the button's origin.
    const auto right = [&](const char* text) {
        QAbstractButton* b = buttonTitled(*box, text);
        return b->mapTo(box.get(), QPoint(b->width(), 0)).x();
    };
    // Each button ends before the next one begins, which fixes the left-to-right order of the
    // three buttons.
    EXPECT_LT(right("Yes to all"), left("Yes"));
    EXPECT_LT(right("Yes"), left("No"));
    // The gap after "Yes to all" must be more than twice the gap between "Yes" and "No". For
    // example, gaps of 40 and 6 pass, while gaps of 10 and 6 fail.
    EXPECT_GT(left("Yes") - right("Yes to all"), 2 * (left("No") - right("Yes")))
        << "\"Yes to all\" stands apart from the other two";
    // Return and Escape both give "No".
    QTest::keyClick(box.get(), Qt::Key_Return);
    // Return presses the default button, which is No.
    EXPECT_EQ(QtAlertPresenter::answerOf(*box), Answer::No);
    // The box is shown again because pressing Return closed it.
    box->show();
    QTest::keyClick(box.get(), Qt::Key_Escape);
    EXPECT_EQ(QtAlertPresenter::answerOf(*box), Answer::No);
}

INSTANTIATE_TEST_SUITE_P(Desktops, AlertButtonOrder,
                         ::testing::Values(LayoutRow{"Windows", QDialogButtonBox::WinLayout},
                                           LayoutRow{"KDE", QDialogButtonBox::KdeLayout},
                                           LayoutRow{"GNOME", QDialogButtonBox::GnomeLayout},
                                           LayoutRow{"Mac", QDialogButtonBox::MacLayout}),
                         [](const auto& row) { return std::string(row.param.desktop); });

// A message containing tags, an ampersand and format specifiers must reach a label unchanged.
// Every label other than the title must be plain text, so that none of the message is read as rich
// text.
TEST_F(QtAlertPresenterTest, MessageIsShownAsPlainTextExactly) {
    const std::string message = "Shred \"<b>x</b> & y.txt\"? 100%d %@";
    auto box = QtAlertPresenter::makeAlertBox({"Title", message, {{"OK", Answer::Yes}}}, nullptr);
    box->show();  // the box lays out its labels when shown
    bool found = false;
    for (QLabel* label : box->findChildren<QLabel*>()) {
        // Empty labels and the title label are skipped; the title is checked through box text
        // below.
        if (label->text().isEmpty() || label->text() == QStringLiteral("Title")) continue;
        if (label->text() == QString::fromStdString(message)) found = true;
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    }
    EXPECT_TRUE(found);
    // The title is the box's main text, and the message is shown in a separate label.
    EXPECT_EQ(box->text(), QStringLiteral("Title"));
    box->hide();
}

// Queued answers are used in the order they were queued: YesToAll was set first and is returned
// first. No modal box opens for either ask.
TEST_F(QtAlertPresenterTest, NextAnswersAreGivenWithoutShowingAnything) {
    QtAlertPresenter presenter;
    AlertAnswers::setNextAnswer(Answer::YesToAll);
    AlertAnswers::setNextAnswer(Answer::Yes);
    const Question confirm = question(Question::Kind::ConfirmItem);
    EXPECT_EQ(presenter.ask(confirm), Answer::YesToAll);
    EXPECT_EQ(presenter.ask(confirm), Answer::Yes);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// A real ask opens an application-modal box and blocks until a button is clicked. A zero-delay
// timer clicks "Yes to all" on whichever modal widget is active.
TEST_F(QtAlertPresenterTest, ARealAlertWaitsForItsButton) {
    QtAlertPresenter presenter;
    QString shownText;
    Qt::WindowModality modality = Qt::NonModal;
    // The timer fires only once ask's modal loop is processing events, and by then the box is
    // open.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // If no box is active, the test fails on the checks below instead of waiting here.
        if (!box) return;  // the test fails below rather than hanging here
        shownText = box->informativeText();
        modality = box->windowModality();
        buttonTitled(*box, "Yes to all")->click();
    });
    // Should the box not appear, nobody would press a button; close it after a while.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    // Closing the active box ends ask's wait, so a missing click causes a failure instead of a
    // hang.
    QObject::connect(&watchdog, &QTimer::timeout, [] {
        if (QWidget* w = QApplication::activeModalWidget()) w->close();
    });
    watchdog.start(10000);
    EXPECT_EQ(presenter.ask(question(Question::Kind::ConfirmItem)), Answer::YesToAll);
    // Only the end of the informative text is checked, so any paragraphs placed before the
    // question do not affect the result.
    EXPECT_TRUE(shownText.endsWith(QStringLiteral("Are you sure you want to shred this item: a.txt ?")))
        << shownText.toStdString();
    EXPECT_EQ(modality, Qt::ApplicationModal);
}

// openSheet returns at once with a window-modal box parented to the window. It calls back with the
// clicked answer and deletes the box afterwards.
TEST_F(QtAlertPresenterTest, ASheetIsModalToItsWindowAndAnswersLater) {
    QWidget window;
    window.show();
    std::optional<Answer> answer;
    QMessageBox* box = QtAlertPresenter::openSheet(
        &window, {"Quit?", "Free space is being shredded.", {{"No", Answer::No}, {"Yes", Answer::Yes}}},
        [&](Answer a) { answer = a; });
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(box->parentWidget(), &window);
    EXPECT_FALSE(answer.has_value()) << "the sheet opens and returns without waiting";
    // The QPointer becomes null when the box is deleted, which is how the test observes the
    // deferred deletion.
    QPointer<QMessageBox> watched(box);
    buttonTitled(*box, "Yes")->click();
    EXPECT_EQ(answer, Answer::Yes);
    // Waits up to 5 seconds; qWaitFor runs the event loop, which is where the deletion happens.
    EXPECT_TRUE(QTest::qWaitFor([&] { return watched.isNull(); }, 5000)) << "the closed sheet is deleted";
}

// With an answer queued, openSheet shows nothing and returns null. It delivers the answer later,
// not during the call.
TEST_F(QtAlertPresenterTest, ASheetTakesTheNextAnswerAsynchronously) {
    QWidget window;
    std::optional<Answer> answer;
    AlertAnswers::setNextAnswer(Answer::No);
    EXPECT_EQ(QtAlertPresenter::openSheet(&window, {"Quit?", "", {{"No", Answer::No}, {"Yes", Answer::Yes}}},
                                          [&](Answer a) { answer = a; }),
              nullptr);
    // The answer is still empty right after openSheet returns; the callback only runs once events
    // are processed.
    EXPECT_FALSE(answer.has_value());
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 5000));
    EXPECT_EQ(answer, Answer::No);
}

}  // namespace
}  // namespace korvane::desktop
