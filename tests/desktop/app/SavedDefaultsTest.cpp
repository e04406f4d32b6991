// SPDX-License-Identifier: GPL-3.0-or-later
// What the windows write to the settings file, and when: only what they changed themselves, so a
// change made meanwhile with the command line survives the quit; the window's frame as soon as
// the user has moved or resized it.

#include <QCheckBox>
#include <QTest>

#include "AppFixture.h"
#include "desktop/app/AppConfig.h"
#include "desktop/app/MainWindow.h"
#include "settings-store/QSettingsDefaultsStore.h"

namespace korvane::desktop::test {
namespace {

std::optional<std::string> storedText(const std::string& path, const std::string& key) {
    QSettingsDefaultsStore stored(path);
    auto value = stored.objectForKey(key);
    if (!value || !std::holds_alternative<std::string>(*value)) return std::nullopt;
    return std::get<std::string>(*value);
}

class SavedDefaults : public AppFixture {};

TEST_F(SavedDefaults, QuittingKeepsWhatAnotherProgramChangedMeanwhile) {
    ASSERT_TRUE(options_.settingsPath.has_value());
    const std::string path = *options_.settingsPath;
    {
        QSettingsDefaultsStore before(path);
        before.setObject("NumberOfWrites", std::int64_t{4});
        before.setObject("DoE", true);
        ASSERT_TRUE(before.sync().ok());
    }
    launch();
    setSetting(SettingKey::ActivityLog, 1);  // the windows' own change
    {
        // As `korvane settings` does while the windows are open.
        QSettingsDefaultsStore other(path);
        other.setObject("NumberOfWrites", std::int64_t{2});
        other.removeObjectForKey("DoE");
        other.setObject("NSA", true);
        ASSERT_TRUE(other.sync().ok());
    }
    ASSERT_TRUE(controller().requestTermination());

    QSettingsDefaultsStore after(path);
    EXPECT_TRUE(after.boolForKey("ActivityLog"));
    EXPECT_EQ(after.integerForKey("NumberOfWrites"), 2);
    EXPECT_FALSE(after.contains("DoE"));
    EXPECT_TRUE(after.boolForKey("NSA"));
}

// A change in Preferences is in the settings file at once, as the command line and a scheduled
// run read it, and only the setting changed: what another program changed meanwhile stays.
TEST_F(SavedDefaults, AChangeInPreferencesIsInTheFileAtOnce) {
    ASSERT_TRUE(options_.settingsPath.has_value());
    const std::string path = *options_.settingsPath;
    launch();
    {
        QSettingsDefaultsStore other(path);
        other.setObject("NumberOfWrites", std::int64_t{2});
        ASSERT_TRUE(other.sync().ok());
    }
    PreferencesPanel& panel = app().preferencesPanel();
    panel.showPanel();
    QCheckBox* box = panel.checkBox(SettingKey::ConfirmFiles);
    ASSERT_TRUE(box->isChecked());
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));

    QSettingsDefaultsStore now(path);
    ASSERT_TRUE(now.contains("ConfirmFiles"));
    EXPECT_FALSE(now.boolForKey("ConfirmFiles"));
    EXPECT_EQ(now.integerForKey("NumberOfWrites"), 2);
}

TEST_F(SavedDefaults, TheWindowFrameIsSavedOnceTheUserHasResizedIt) {
    ASSERT_TRUE(options_.settingsPath.has_value());
    launch();
    window().resize(window().width() + 40, window().height() + 30);
    const QRect frame = window().normalGeometry();
    const std::string expected = QStringLiteral("%1 %2 %3 %4")
                                     .arg(frame.x())
                                     .arg(frame.y())
                                     .arg(frame.width())
                                     .arg(frame.height())
                                     .toStdString();
    EXPECT_TRUE(waitFor([&] { return storedText(*options_.settingsPath, kMainWindowFrameKey) == expected; }))
        << "without quitting";
}

}  // namespace
}  // namespace korvane::desktop::test
