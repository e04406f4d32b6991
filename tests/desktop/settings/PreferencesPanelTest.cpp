// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QtTest/QTest>
#include <map>
#include <memory>

#include "desktop/settings/PreferencesPanel.h"
#include "settings/Preferences.h"

namespace korvane::desktop {
namespace {

// A panel over settings held in memory, shown as a person would see it.
class PanelTest : public ::testing::Test {
protected:
    void SetUp() override { panel->showPanel(); }

    // Lets the queued refresh of the controls run.
    static void settle() { QCoreApplication::sendPostedEvents(); }

    // The controls as they stand, read back as setting values.
    SettingsValues shownByControls() const {
        SettingsValues v;
        for (const SettingEntry& entry : kSettingTable) {
            if (const QCheckBox* box = panel->checkBox(entry.key))
                v.set(entry.key, box->checkState() == Qt::Checked ? 1 : 0);
            else
                v.set(entry.key, panel->list(entry.key)->currentIndex());
        }
        return v;
    }

    InMemoryDefaultsStore store;
    Preferences prefs{store};
    std::unique_ptr<PreferencesPanel> panel = std::make_unique<PreferencesPanel>(prefs);
};

std::string keyName(SettingKey key) { return std::string(settingEntry(key).name); }

// Clicks a box on its indicator, as a person does: a box spans the panel's width, but only its
// indicator and title take a click.
void click(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2)); }

struct ControlRow {
    SettingKey key;
    std::int64_t value;  // what the person sets: a box ticked or cleared, a list position
};
void PrintTo(const ControlRow& row, std::ostream* os) { *os << keyName(row.key) << "=" << row.value; }

class EachControl : public PanelTest, public ::testing::WithParamInterface<ControlRow> {};

// The committed values change before any event is processed: a worker's very next read sees it.
TEST_P(EachControl, WritesItsOwnKeyAndCommitsAtOnce) {
    const ControlRow& row = GetParam();
    const SettingsSnapshot before = prefs.preferences();
    SettingsValues expected = *before;
    expected.set(row.key, row.value);

    if (QCheckBox* box = panel->checkBox(row.key)) {
        ASSERT_NE(box->isChecked(), row.value != 0) << "the row must change the box";
        click(box);
    } else {
        panel->list(row.key)->setCurrentIndex(static_cast<int>(row.value));
    }

    EXPECT_EQ(*prefs.preferences(), expected);
    EXPECT_EQ(prefs.objectForKey(settingEntry(row.key).name), row.value);
    EXPECT_EQ(*before, SettingsValues::factoryDefaults()) << "a reader's snapshot stays as it was";
    // Written at once, and only that setting: the command line and a scheduled run read it now.
    const auto written = store.entries();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written.begin()->first, keyName(row.key));
}

INSTANTIATE_TEST_SUITE_P(
    Preferences, EachControl,
    ::testing::Values(ControlRow{SettingKey::ActivityLog, 1}, ControlRow{SettingKey::ConfirmFreespace, 1},
                      ControlRow{SettingKey::ConfirmFolders, 0}, ControlRow{SettingKey::ConfirmFiles, 0},
                      ControlRow{SettingKey::ConfirmSSD, 0}, ControlRow{SettingKey::DoDSanitize, 1},
                      ControlRow{SettingKey::NSA, 1}, ControlRow{SettingKey::DoE, 1},
                      ControlRow{SettingKey::LogFilenames, 1}, ControlRow{SettingKey::DoEPattern, 3},
                      ControlRow{SettingKey::NumberOfWrites, 2}, ControlRow{SettingKey::NumberOfWrites, 16},
                      ControlRow{SettingKey::OverwritePattern, 2},
                      ControlRow{SettingKey::OverwritePattern, 6}),
    [](const auto& row) { return keyName(row.param.key) + "_" + std::to_string(row.param.value); });

TEST_F(PanelTest, ControlsStandInTheirGroupsAndEachStaysUsable) {
    const std::map<SettingKey, QString> groups{
        {SettingKey::ConfirmFiles, QStringLiteral("Confirmations")},
        {SettingKey::ConfirmFolders, QStringLiteral("Confirmations")},
        {SettingKey::ConfirmFreespace, QStringLiteral("Confirmations")},
        {SettingKey::ConfirmSSD, QStringLiteral("Confirmations")},
        {SettingKey::NumberOfWrites, QStringLiteral("Overwriting")},
        {SettingKey::OverwritePattern, QStringLiteral("Overwriting")},
        {SettingKey::DoDSanitize, QStringLiteral("Overwriting")},
        {SettingKey::NSA, QStringLiteral("Overwriting")},
        {SettingKey::DoE, QStringLiteral("Overwriting")},
        {SettingKey::DoEPattern, QStringLiteral("Overwriting")},
        {SettingKey::ActivityLog, QStringLiteral("Activity Log")},
        {SettingKey::LogFilenames, QStringLiteral("Activity Log")}};
    for (const SettingEntry& entry : kSettingTable) {
        QWidget* control = panel->checkBox(entry.key) ? static_cast<QWidget*>(panel->checkBox(entry.key))
                                                      : static_cast<QWidget*>(panel->list(entry.key));
        ASSERT_NE(control, nullptr) << entry.name;
        EXPECT_EQ(panel->checkBox(entry.key) != nullptr, entry.kind == SettingKind::Boolean) << entry.name;
        EXPECT_TRUE(control->isVisible()) << entry.name;
        EXPECT_TRUE(control->isEnabled()) << entry.name;
        const auto* group = qobject_cast<QGroupBox*>(control->parentWidget());
        ASSERT_NE(group, nullptr) << entry.name;
        EXPECT_EQ(group->title(), groups.at(entry.key)) << entry.name;
    }
    // The file names beneath the log they go to.
    EXPECT_GT(panel->checkBox(SettingKey::LogFilenames)->y(), panel->checkBox(SettingKey::ActivityLog)->y());
    // The standards and the patterns explain themselves.
    for (SettingKey key :
         {SettingKey::DoDSanitize, SettingKey::NSA, SettingKey::DoE, SettingKey::OverwritePattern})
        EXPECT_FALSE(panel->checkBox(key) ? panel->checkBox(key)->toolTip().isEmpty()
                                          : panel->list(key)->toolTip().isEmpty())
            << keyName(key);
    // Logging file names is a setting of its own, usable while the log is off.
    click(panel->checkBox(SettingKey::LogFilenames));
    EXPECT_TRUE(prefs.flag(SettingKey::LogFilenames));
    EXPECT_FALSE(prefs.flag(SettingKey::ActivityLog));
}

// Every position the plan gives a meaning is offered where the plan expects it; position 1 of the
// writes and pattern lists means nothing of its own and cannot be chosen.
TEST_F(PanelTest, ListPositionsAreThePlansPositions) {
    struct Row {
        SettingKey key;
        int count;
        std::vector<std::pair<int, const char*>> titles;
        bool separatorAtOne;
    };
    const Row rows[] = {
        {SettingKey::DoEPattern, 4, {{0, "Zeros (0x0000)"}, {3, "Ones and Zeros (0xAAAA)"}}, false},
        {SettingKey::NumberOfWrites,
         17,
         {{0, "Random, 1 to 4 passes"},
          {2, "1 pass"},
          {11, "10 passes"},
          {12, "15 passes"},
          {16, "35 passes"}},
         true},
        {SettingKey::OverwritePattern,
         7,
         {{0, "Random (Dovrel)"},
          {2, "Random"},
          {3, "Zeros (0x0000)"},
          {4, "Ones (0xFFFF)"},
          {5, "Zeros and Ones (0x5555)"},
          {6, "Ones and Zeros (0xAAAA)"}},
         true},
    };
    for (const Row& row : rows) {
        QComboBox* list = panel->list(row.key);
        ASSERT_EQ(list->count(), row.count) << keyName(row.key);
        for (const auto& [position, title] : row.titles)
            EXPECT_EQ(list->itemText(position), QString::fromUtf8(title))
                << keyName(row.key) << " " << position;
        const auto* model = qobject_cast<const QStandardItemModel*>(list->model());
        ASSERT_NE(model, nullptr);
        for (int position = 0; position < list->count(); ++position) {
            const bool separator = row.separatorAtOne && position == 1;
            EXPECT_EQ(model->item(position)->isEnabled(), !separator) << keyName(row.key) << " " << position;
        }
    }
}

class MixedBox : public PanelTest, public ::testing::WithParamInterface<SettingKey> {};

TEST_P(MixedBox, CountsAsOn) {
    prefs.setDisplayedValue(GetParam(), 0);
    prefs.commitDisplayedValues();
    prefs.revert();
    settle();
    ASSERT_FALSE(prefs.flag(GetParam()));
    panel->checkBox(GetParam())->setCheckState(Qt::PartiallyChecked);
    EXPECT_TRUE(prefs.flag(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Preferences, MixedBox,
                         ::testing::Values(SettingKey::ActivityLog, SettingKey::ConfirmFiles,
                                           SettingKey::DoE),
                         [](const auto& row) { return keyName(row.param); });

// Every control is read at every change, so a mixed box left alone is committed as on when
// another control changes.
TEST_F(PanelTest, EveryChangeReadsEveryControl) {
    {
        const QSignalBlocker quiet(panel->checkBox(SettingKey::NSA));
        panel->checkBox(SettingKey::NSA)->setCheckState(Qt::PartiallyChecked);
    }
    ASSERT_FALSE(prefs.prefsNSA());
    panel->list(SettingKey::DoEPattern)->setCurrentIndex(2);
    EXPECT_TRUE(prefs.prefsNSA());
    EXPECT_EQ(prefs.value(SettingKey::DoEPattern), 2);
}

TEST_F(PanelTest, FactoryDefaultsRestoreTheTableInTheModelAndTheControls) {
    // Start far from the defaults: a stored value on every key.
    store.setObject("ActivityLog", true);
    store.setObject("ConfirmFreespace", true);
    store.setObject("ConfirmFolders", false);
    store.setObject("ConfirmFiles", false);
    store.setObject("ConfirmSSD", false);
    store.setObject("DoDSanitize", true);
    store.setObject("NSA", true);
    store.setObject("DoE", true);
    store.setObject("LogFilenames", true);
    store.setObject("DoEPattern", std::int64_t{3});
    store.setObject("NumberOfWrites", std::int64_t{14});
    store.setObject("OverwritePattern", std::int64_t{5});
    panel.reset();
    Preferences stored(store);
    PreferencesPanel storedPanel(stored);
    storedPanel.showPanel();
    settle();
    const SettingsValues loaded = Preferences::preferencesFromDefaults(store);
    ASSERT_NE(loaded, SettingsValues::factoryDefaults());

    QTest::mouseClick(storedPanel.factoryDefaultsButton(), Qt::LeftButton);
    EXPECT_EQ(*stored.preferences(), SettingsValues::factoryDefaults()) << "in force at once";
    EXPECT_EQ(stored.displayedValues(), SettingsValues::factoryDefaults());
    EXPECT_TRUE(store.entries().empty()) << "saved at once: the factory defaults are kept as no entry";
    settle();
    for (const SettingEntry& entry : kSettingTable) {
        if (const QCheckBox* box = storedPanel.checkBox(entry.key))
            EXPECT_EQ(box->checkState(), entry.factoryDefault ? Qt::Checked : Qt::Unchecked) << entry.name;
        else
            EXPECT_EQ(storedPanel.list(entry.key)->currentIndex(), 0) << entry.name;
    }
}

// The refresh sets the controls without taking them back in: values shown but not committed
// stay uncommitted until a control changes, and Revert throws them away.
TEST_F(PanelTest, RevertDiscardsWhatIsShownButNotCommitted) {
    prefs.setDisplayedValue(SettingKey::NSA, 1);
    prefs.setDisplayedValue(SettingKey::NumberOfWrites, 7);
    panel->reallyupdateUI();
    EXPECT_FALSE(panel->checkBox(SettingKey::NSA)->isChecked()) << "the refresh waits for the next turn";
    settle();
    ASSERT_TRUE(panel->checkBox(SettingKey::NSA)->isChecked());
    ASSERT_EQ(panel->list(SettingKey::NumberOfWrites)->currentIndex(), 7);
    EXPECT_EQ(*prefs.preferences(), SettingsValues::factoryDefaults());

    QTest::mouseClick(panel->revertButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(prefs.displayedValues(), SettingsValues::factoryDefaults());
    EXPECT_EQ(shownByControls(), SettingsValues::factoryDefaults());
    EXPECT_EQ(*prefs.preferences(), SettingsValues::factoryDefaults());
}

// Every change is committed at once, so Revert is only of use if it goes back to what the panel
// showed when it opened, commits included.
TEST_F(PanelTest, RevertPutsBackTheSettingsAsTheyWereWhenThePanelOpened) {
    panel->close();
    prefs.setDisplayedValue(SettingKey::ActivityLog, 1);
    prefs.commitDisplayedValues();
    panel->showPanel();
    settle();
    const SettingsValues opened = *prefs.preferences();

    click(panel->checkBox(SettingKey::ActivityLog));
    click(panel->checkBox(SettingKey::NSA));
    panel->list(SettingKey::NumberOfWrites)->setCurrentIndex(5);
    ASSERT_NE(*prefs.preferences(), opened) << "committed at once";

    QTest::mouseClick(panel->revertButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(*prefs.preferences(), opened);
    EXPECT_EQ(shownByControls(), opened);
}

TEST_F(PanelTest, EscapeAndCtrlWCloseIt) {
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(QStringLiteral("Ctrl+W"))}) {
        panel->showPanel();
        ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get()));
        QTest::keySequence(panel.get(), keys);
        EXPECT_FALSE(panel->isVisible()) << keys.toString().toStdString();
    }
}

// A value no entry stands for (written by another tool) is neither shown as some other entry nor
// lost when another control changes.
TEST_F(PanelTest, AStoredPositionWithoutAnEntryIsKept) {
    prefs.setDisplayedValue(SettingKey::NumberOfWrites, 40);
    prefs.commitDisplayedValues();
    prefs.revert();
    settle();
    EXPECT_EQ(panel->list(SettingKey::NumberOfWrites)->currentIndex(), -1);
    click(panel->checkBox(SettingKey::DoE));
    EXPECT_TRUE(prefs.prefsDoE());
    EXPECT_EQ(prefs.value(SettingKey::NumberOfWrites), 40);
}

TEST_F(PanelTest, ShowingAgainShowsTheSameWindowAndAGonePanelIsNoLongerRefreshed) {
    panel->close();
    ASSERT_FALSE(panel->isVisible());
    click(panel->checkBox(SettingKey::ActivityLog));  // unseen, still taken
    panel->showPanel();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->isWindow());
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Preferences"));
    EXPECT_TRUE(prefs.flag(SettingKey::ActivityLog));

    panel->reallyupdateUI();  // queued, then the panel goes before it runs
    panel.reset();
    prefs.revertToDefault();  // no hook left to call
    settle();
    EXPECT_EQ(*prefs.preferences(), SettingsValues::factoryDefaults());
}

}  // namespace
}  // namespace korvane::desktop
