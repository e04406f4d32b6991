// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up's visible results: the window with its remembered size, centred; the maker's
// commands; the volume menu built once at start-up.

#include <QAction>
#include <QComboBox>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QUrl>

#include "AppFixture.h"
#include "desktop/app/MainWindow.h"
#include "desktop/engine/OpenPanels.h"
#include "desktop/log/LogWindow.h"
#include "desktop/settings/PreferencesPanel.h"
#include "settings-store/QSettingsDefaultsStore.h"

namespace korvane::desktop::test {
namespace {

// AppFixture as it is; each test prepares stored settings or options_ before calling launch().
class Startup : public AppFixture {};

TEST_F(Startup, TheWindowOpensCentredWithItsRememberedSize) {
    // The store below writes to this file, so the fixture must have given one.
    ASSERT_TRUE(options_.settingsPath.has_value());
    {
        // The store lives in its own block so that it is synced and destroyed before launch()
        // reads the same file.
        QSettingsDefaultsStore stored(*options_.settingsPath);
        stored.setObject("My Window", std::string("3 4 700 470"));
        ASSERT_TRUE(stored.sync());
    }
    launch();
    EXPECT_TRUE(window().isVisible());
    // The size comes from the last two numbers of the stored frame; the first two do not place the
    // window, as the centring check below shows.
    EXPECT_EQ(window().size(), QSize(700, 470));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // A Manhattan distance of up to 2 between the frame's centre and the screen's allows for
    // rounding when halving sizes.
    EXPECT_LE((window().frameGeometry().center() - screen.center()).manhattanLength(), 2);
}

TEST_F(Startup, AnUnreadableFrameLeavesTheWindowAtItsOwnSize) {
    {
        QSettingsDefaultsStore stored(*options_.settingsPath);
        stored.setObject("My Window", std::string("wide and tall"));
        ASSERT_TRUE(stored.sync());
    }
    launch();
    // 720×540 is the size the window takes when the stored frame cannot be parsed.
    EXPECT_EQ(window().size(), QSize(720, 540));
}

TEST_F(Startup, TheVolumeMenuAndPopUpListTheSameVolumesInTheSameOrder) {
    launch();
    QMenu* menu = window().mFreeSpaceMenu();
    EXPECT_EQ(QString(menu->title()).remove(QLatin1Char('&')), QStringLiteral("FreeSpace"));
    const auto volumes = app().volumes().snapshot();
    // The counts are asserted first so the indexing in the loop stays in range.
    ASSERT_EQ(menu->actions().size(), static_cast<qsizetype>(volumes->size()));
    ASSERT_EQ(window().mFreespacePopup()->count(), static_cast<int>(volumes->size()));
    for (std::size_t i = 0; i < volumes->size(); ++i) {
        const QString title = volumeLabel((*volumes)[i]);
        EXPECT_EQ(menu->actions()[static_cast<qsizetype>(i)]->text(), title);
        EXPECT_EQ(window().mFreespacePopup()->itemText(static_cast<int>(i)), title);
    }
}

TEST_F(Startup, TheMakersCommandsOpenTheConfiguredAddresses) {
    launch();
    window().actions().emailSupport->trigger();
    window().actions().faq->trigger();
    window().actions().downloads->trigger();
    // openedUrls is expected to hold the URLs in the order the three actions were triggered.
    const std::vector<QUrl> urls = openedUrls();
    ASSERT_EQ(urls.size(), 3u);
    EXPECT_EQ(urls[0].toEncoded().toStdString(), "mailto:support@korvane.example?subject=Korvane%20X");
    EXPECT_EQ(urls[1].toEncoded().toStdString(), "https://korvane.example/faq");
    EXPECT_EQ(urls[2].toEncoded().toStdString(), "https://korvane.example/downloads");
}

TEST_F(Startup, TheMenusOpenThePanelsAndTheLogWindow) {
    const std::string chosen = dir_ / "chosen.txt";
    korvane::test::writeFile(chosen, "x");
    std::vector<OpenPanelKind> asked;
    // Stands in for the open panel: every kind asked for is recorded, but only Files gets the
    // chosen file, and the other kinds act as cancelled.
    options_.pathChooser = [&](OpenPanelKind kind) -> ChosenPaths {
        asked.push_back(kind);
        if (kind == OpenPanelKind::Files) return std::vector<std::string>{chosen};
        return std::nullopt;  // cancelled
    };
    launch();
    // Confirmations are turned off so the shred runs without asking; the activity log is turned on
    // so the log window has text to show.
    setSetting(SettingKey::ConfirmFiles, 0);
    setSetting(SettingKey::ConfirmSSD, 0);
    setSetting(SettingKey::ActivityLog, 1);

    window().actions().preferences->trigger();
    EXPECT_TRUE(app().preferencesPanel().isVisible());

    window().actions().shredFolder->trigger();
    window().actions().shredLink->trigger();
    window().actions().shredFile->trigger();
    EXPECT_EQ(asked, (std::vector<OpenPanelKind>{OpenPanelKind::Folders, OpenPanelKind::Links,
                                                 OpenPanelKind::Files}));
    // The file is only checked once the workers are done, since the shred runs off the main
    // thread.
    ASSERT_TRUE(waitFor([&] { return !app().engine().workersRunning(); }));
    EXPECT_FALSE(korvane::test::exists(chosen));

    window().actions().showLog->trigger();
    EXPECT_TRUE(app().logWindow().isVisible());
    EXPECT_TRUE(
        waitFor([&] { return app().logWindow().shownText().contains(QStringLiteral("Log closed")); }));
}

}  // namespace
}  // namespace korvane::desktop::test
