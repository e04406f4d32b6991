// SPDX-License-Identifier: GPL-3.0-or-later
// The main menu as a person uses it: the keys everyone knows must never destroy anything.

#include <QAction>
#include <QMenuBar>
#include <QtTest/QTest>

#include "AppFixture.h"
#include "desktop/app/MainWindow.h"
#include "desktop/engine/OpenPanels.h"

namespace korvane::desktop::test {
namespace {

using korvane::test::exists;
using korvane::test::writeFile;

// Replacing the path chooser means no real dialog opens. The fixture records each panel kind asked
// for and hands back chosen_.
class MainMenu : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // The lambda reads chosen_ when it is called, so a test may set chosen_ any time before
        // the key press.
        options_.pathChooser = [this](OpenPanelKind kind) -> ChosenPaths {
            asked_.push_back(kind);
            return chosen_;
        };
    }
    std::vector<OpenPanelKind> asked_;
    ChosenPaths chosen_;
};

TEST_F(MainMenu, TheOpenKeyOnlyAddsTheChosenFilesAndFoldersToTheList) {
    const std::string file = dir_ / "notes.txt", folder = dir_ / "photos";
    writeFile(file, "kept");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    // The folder is chosen first, yet the list shows notes.txt before photos because rows are
    // sorted by path.
    chosen_ = std::vector<std::string>{folder, file};
    launch();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));

    QTest::keyClick(&window(), Qt::Key_O, Qt::ControlModifier);

    // Ctrl+O asks exactly once, and for the list-items panel only.
    EXPECT_EQ(asked_, std::vector<OpenPanelKind>{OpenPanelKind::ListItems});
    EXPECT_EQ(rowToolTips(), (std::vector<std::string>{file, folder}));
    EXPECT_FALSE(app().engine().workersRunning());
    // The chosen file is only listed: its content is untouched.
    EXPECT_EQ(korvane::test::readFile(file), "kept");
    EXPECT_EQ(window().actions().addItems->text(), QString::fromUtf8(kAddItemsTitle));
}

TEST_F(MainMenu, ThePanelsThatShredAtOnceHaveNoShortcut) {
    launch();
    const MainMenuActions& a = window().actions();
    // These three panels shred as soon as something is chosen, so no key may reach them by
    // accident.
    for (QAction* panel : {a.shredFile, a.shredFolder, a.shredLink}) {
        SCOPED_TRACE(panel->text().toStdString());
        EXPECT_TRUE(panel->shortcuts().isEmpty());
    }
}

}  // namespace
}  // namespace korvane::desktop::test
