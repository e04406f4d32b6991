// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The preferences panel: the view of the shared settings. Nine check boxes and three lists, one
// per setting, in the order of the settings table. There is no Apply step: every change reads
// all controls into the displayed values and commits them at once, so the very next read of
// the settings (a worker already shredding included) sees it. Nothing here writes the store;
// the settings reach it when the application terminates.
//
// Wiring (the composition root, on the main thread):
//     PreferencesPanel panel(preferences);            // lives as long as `preferences`' users
//     the "Preferences..." action  ->  panel.showPanel();
// The panel installs itself as the settings' view refresh hook and removes it when destroyed.

#include <QWidget>
#include <array>

#include "settings/Preferences.h"

class QCheckBox;
class QComboBox;
class QPushButton;

namespace korvane::desktop {

class PreferencesPanel final : public QWidget {
    Q_OBJECT

public:
    // A top-level window, hidden until showPanel(). The controls show the displayed values at once.
    explicit PreferencesPanel(Preferences& preferences, QWidget* parent = nullptr);
    ~PreferencesPanel() override;

    // The application's command that opens the panel: refreshes the controls, centres the
    // window and brings it to the front as the active window. Shows the same window every time.
    void showPanel();

    // Queues setting every control from the displayed values; the refresh runs at the event
    // loop's next turn, also when called on the main thread.
    void reallyupdateUI();

    // The action of every control: reads all of them (a mixed check box counts as on) into the
    // displayed values and commits those.
    void miscChanged();

    // The controls, for whoever lays out or drives the panel (tests press them like a person).
    // checkBox() is null for a list's setting and list() for a check box's.
    QCheckBox* checkBox(SettingKey key) const { return boxes_[static_cast<std::size_t>(key)]; }
    QComboBox* list(SettingKey key) const { return lists_[static_cast<std::size_t>(key)]; }
    QPushButton* revertButton() const { return revertButton_; }
    QPushButton* factoryDefaultsButton() const { return defaultsButton_; }

signals:
    // A change was committed and written to the settings store (only what differs from the
    // factory defaults and changed here): the store's file can be written out now.
    void saved();

private:
    // Commits the displayed values and writes what changed: the command line and a scheduled
    // run read them at once, and a crash loses nothing.
    void commitAndSave();
    void buildControls();
    // "Revert": every setting back to what the panel showed when it was opened.
    void revertToOpened();
    void applyDisplayedValues();

    Preferences& preferences_;
    std::array<QCheckBox*, kSettingCount> boxes_{};
    std::array<QComboBox*, kSettingCount> lists_{};
    QPushButton* revertButton_ = nullptr;
    QPushButton* defaultsButton_ = nullptr;
    SettingsValues openedValues_;
};

}  // namespace korvane::desktop
