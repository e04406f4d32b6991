// SPDX-License-Identifier: GPL-3.0-or-later
// The scheduler inside the whole application: made at start-up with its record in the settings
// file, reached from the Window menu.

#include <QAction>
#include <QLabel>

#include "AppFixture.h"
#include "desktop/app/MainWindow.h"
#include "support/TempDir.h"

namespace korvane::desktop::test {
namespace {

using ScheduleMenu = AppFixture;

TEST_F(ScheduleMenu, StartUpCreatesTheRecordAndTheMenuShowsThePanel) {
    launch();
    SchedulePanel& panel = app().scheduler().panel();
    EXPECT_FALSE(panel.isVisible());

    window().actions().schedule->trigger();

    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.mScheduleNextTimeTextbox()->text(),
              QStringLiteral("Select a disk to enable freespace shredding"));
    ASSERT_TRUE(options_.settingsPath.has_value());
    const std::string ini = korvane::test::readFile(*options_.settingsPath);
    EXPECT_NE(ini.find("[freespaceScheduleDict]"), std::string::npos) << ini;
    EXPECT_NE(ini.find("D_LastTime=Never"), std::string::npos) << ini;
}

}  // namespace
}  // namespace korvane::desktop::test
