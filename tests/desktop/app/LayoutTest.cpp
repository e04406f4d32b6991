// SPDX-License-Identifier: GPL-3.0-or-later
// The main window at its smallest size and on the smallest screen it is made for: every text in
// it is whole, during a run with its widest figures and with the free-space cancel button in view;
// the secondary windows open where a person sees them whole.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>

#include "AppFixture.h"
#include "desktop/app/MainWindow.h"
#include "desktop/engine/ProgressView.h"
#include "desktop/log/LogWindow.h"
#include "desktop/schedule/SchedulePanel.h"

namespace korvane::desktop::test {
namespace {

// What a widget shows and how wide it needs to be for all of it; nothing for a widget that
// wraps or elides its text on purpose (the elided ones carry the whole text in their tool tip).
std::optional<std::pair<QString, int>> shownText(const QWidget* w) {
    if (const auto* label = qobject_cast<const QLabel*>(w)) {
        if (label->wordWrap() || label->text().isEmpty() || label->textFormat() == Qt::RichText) return {};
        if (label->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored) return {};
        const int needed = label->fontMetrics().horizontalAdvance(label->text());
        return std::pair{label->text(), needed};
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
        if (button->text().isEmpty()) return {};
        return std::pair{button->text(), button->sizeHint().width()};
    }
    return {};
}

class Layout : public AppFixture, public ::testing::WithParamInterface<QSize> {};

TEST_P(Layout, NoTextIsClippedDuringARun) {
    launch();
    ProgressFigures f;
    f.step = RunStep::Removing;
    f.item = dir_ / "Mail Archive";
    f.filesDone = 1234567;
    f.filesTotal = 9876543;
    f.data = std::int64_t{987} << 30;
    f.overwritten = std::int64_t{999} << 30;
    f.toOverwrite = std::int64_t{1974} << 30;
    f.fraction = 0.5061;
    f.secondsLeft = 3600 * 23 + 59 * 60;
    DisplayFields fields;
    fields.figures = f;
    app().progress().setFields(fields);
    app().progress().setCancelFreespaceEnabled(true);
    window().resize(GetParam());
    window().show();
    QCoreApplication::processEvents();
    ASSERT_LE(window().width(), std::max(GetParam().width(), window().minimumWidth()));

    int looked = 0;
    for (const QWidget* w : window().centralWidget()->findChildren<QWidget*>()) {
        if (!w->isVisible()) continue;
        const auto text = shownText(w);
        if (!text) continue;
        ++looked;
        EXPECT_LE(text->second, w->width()) << text->first.toStdString();
    }
    EXPECT_GT(looked, 10) << "the window's texts were looked at";
}

// The log and the schedule open over the main window, wholly on the screen, even when the main
// window stands at the screen's edge; Escape closes them.
using SecondaryWindows = AppFixture;

TEST_F(SecondaryWindows, OpenOverTheMainWindowInsideTheScreenAndCloseOnEscape) {
    launch();
    window().show();
    const QRect screen = window().screen()->availableGeometry();
    window().move(screen.right() - window().width() / 2, screen.top());
    QCoreApplication::processEvents();
    struct Row {
        QAction* command;
        QWidget* opened;
    };
    for (const Row& row : {Row{window().actions().showLog, &app().logWindow()},
                           Row{window().actions().schedule, &app().scheduler().panel()}}) {
        row.command->trigger();
        QCoreApplication::processEvents();
        ASSERT_TRUE(row.opened->isVisible()) << row.opened->windowTitle().toStdString();
        const QRect frame = row.opened->frameGeometry();
        EXPECT_TRUE(screen.contains(frame))
            << row.opened->windowTitle().toStdString() << " at " << frame.x() << "," << frame.y() << " "
            << frame.width() << "x" << frame.height() << " on " << screen.width() << "x" << screen.height();
        row.opened->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(row.opened));
        QTest::keyClick(row.opened, Qt::Key_Escape);
        EXPECT_FALSE(row.opened->isVisible()) << row.opened->windowTitle().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, Layout, ::testing::Values(QSize(1, 1), QSize(800, 600), QSize(1280, 800)),
                         [](const auto& size) {
                             return std::to_string(size.param.width()) + "x" +
                                    std::to_string(size.param.height());
                         });

}  // namespace
}  // namespace korvane::desktop::test
