// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/settings/PreferencesPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMetaObject>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "desktop/settings/PreferencesTitles.h"

namespace korvane::desktop {

// Builds the controls first, because applyDisplayedValues() reads only the slots of boxes_ and
// lists_ that buildControls() filled. The refresh hook goes in last, once every control it would
// set exists.
PreferencesPanel::PreferencesPanel(Preferences& preferences, QWidget* parent)
    : QWidget(parent, Qt::Window), preferences_(preferences) {
    setWindowTitle(QStringLiteral("Preferences"));
    buildControls();
    applyDisplayedValues();
    preferences_.setViewRefreshHook([this] { reallyupdateUI(); });
}

// Clearing the hook means the settings can no longer reach this panel once it is gone.
PreferencesPanel::~PreferencesPanel() { preferences_.setViewRefreshHook({}); }

void PreferencesPanel::buildControls() {
    // Each table entry gets one control, stored at the index of its key's numeric value: a check
    // box for a Boolean setting, otherwise a list. The other array keeps null at that index, which
    // is why checkBox() or list() returns null for the wrong kind.
    for (const SettingEntry& setting : kSettingTable) {
        const auto index = static_cast<std::size_t>(setting.key);
        QWidget* control = nullptr;
        if (setting.kind == SettingKind::Boolean) {
            auto* box = new QCheckBox(preferenceTitle(setting.key), this);
            // Any change, by hand or not; the refresh blocks the signals while it sets the boxes.
            connect(box, &QCheckBox::stateChanged, this, &PreferencesPanel::miscChanged);
            boxes_[index] = box;
            control = box;
        } else {
            auto* list = new QComboBox(this);
            const QStringList entries = listEntries(setting.key);
            for (const QString& entry : entries) {
                // A null string from listEntries() marks a separator. insertSeparator() adds it as
                // an item, so list positions still equal stored values: in the writes list, 0 is
                // the random entry, 1 the separator and 2 "1 pass".
                if (entry.isNull())
                    list->insertSeparator(list->count());
                else
                    list->addItem(entry);
            }
            connect(list, &QComboBox::currentIndexChanged, this, &PreferencesPanel::miscChanged);
            lists_[index] = list;
            control = list;
        }
        control->setToolTip(preferenceToolTip(setting.key));
    }
    // Both helpers fetch controls the loop above made, so the groups below are laid out in their
    // own order, independent of the table's.
    const auto box = [this](SettingKey key) { return checkBox(key); };
    const auto labelled = [this](QFormLayout* form, SettingKey key) {
        form->addRow(preferenceTitle(key), list(key));
        // The label addRow() created for the list gets the same tool tip, so hovering either shows
        // the help.
        if (QWidget* label = form->labelForField(list(key))) label->setToolTip(preferenceToolTip(key));
    };

    auto* confirmations = new QGroupBox(QStringLiteral("Confirmations"), this);
    auto* confirmLayout = new QVBoxLayout(confirmations);
    for (SettingKey key : {SettingKey::ConfirmFiles, SettingKey::ConfirmFolders, SettingKey::ConfirmFreespace,
                           SettingKey::ConfirmSSD})
        confirmLayout->addWidget(box(key));

    auto* overwriting = new QGroupBox(QStringLiteral("Overwriting"), this);
    auto* overwriteForm = new QFormLayout(overwriting);
    labelled(overwriteForm, SettingKey::NumberOfWrites);
    labelled(overwriteForm, SettingKey::OverwritePattern);
    auto* standards = new QHBoxLayout;
    for (SettingKey key : {SettingKey::DoDSanitize, SettingKey::NSA, SettingKey::DoE})
        standards->addWidget(box(key));
    standards->addStretch(1);
    overwriteForm->addRow(QStringLiteral("Standards:"), standards);
    labelled(overwriteForm, SettingKey::DoEPattern);

    auto* logging = new QGroupBox(QStringLiteral("Activity Log"), this);
    auto* logLayout = new QVBoxLayout(logging);
    logLayout->addWidget(box(SettingKey::ActivityLog));
    auto* fileNames = new QHBoxLayout;
    // Beneath the log, as it only matters with the log on; it stays usable whatever the log shows.
    fileNames->addSpacing(24);
    fileNames->addWidget(box(SettingKey::LogFilenames));
    logLayout->addLayout(fileNames);

    revertButton_ = new QPushButton(QStringLiteral("Revert"), this);
    revertButton_->setToolTip(QStringLiteral("Put back the settings as they were when this window opened"));
    defaultsButton_ = new QPushButton(QStringLiteral("Factory Defaults"), this);
    connect(revertButton_, &QPushButton::clicked, this, &PreferencesPanel::revertToOpened);
    // Factory Defaults resets and writes the settings; unlike Revert, it does not set the controls
    // itself here.
    connect(defaultsButton_, &QPushButton::clicked, this, [this] {
        preferences_.revertToDefault();
        preferences_.saveChangedDefaults();
        emit saved();
    });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(revertButton_);
    buttons->addWidget(defaultsButton_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(confirmations);
    layout->addWidget(overwriting);
    layout->addWidget(logging);
    layout->addLayout(buttons);

    // Escape and Ctrl+W both close the window, through separate shortcuts on it.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(QStringLiteral("Ctrl+W"))}) {
        auto* shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, &QWidget::close);
    }
}

// Every setting, not just changed ones, goes back to the snapshot taken in showPanel(). After the
// commit, the controls are set at once rather than through the queued refresh.
void PreferencesPanel::revertToOpened() {
    for (const SettingEntry& entry : kSettingTable)
        preferences_.setDisplayedValue(entry.key, openedValues_.get(entry.key));
    commitAndSave();
    applyDisplayedValues();
}

void PreferencesPanel::showPanel() {
    // What "Revert" goes back to: the values as this opening shows them.
    if (!isVisible()) openedValues_ = *preferences_.preferences();
    reallyupdateUI();
    // The size is fitted before centring, so the frame moved to the centre of the screen's
    // available area is the final one.
    adjustSize();
    if (const QScreen* screen = this->screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    show();
    raise();
    activateWindow();
}

void PreferencesPanel::reallyupdateUI() {
    // Tied to this window: a refresh still queued when the panel goes is dropped with it.
    QMetaObject::invokeMethod(
        this, [this] { applyDisplayedValues(); }, Qt::QueuedConnection);
}

// Each control is set under a QSignalBlocker; otherwise every set would fire miscChanged() and
// commit values half taken from the controls.
void PreferencesPanel::applyDisplayedValues() {
    const SettingsValues& shown = preferences_.displayedValues();
    for (const SettingEntry& entry : kSettingTable) {
        const auto index = static_cast<std::size_t>(entry.key);
        if (QCheckBox* box = boxes_[index]) {
            const QSignalBlocker quiet(box);
            box->setCheckState(shown.flag(entry.key) ? Qt::Checked : Qt::Unchecked);
        } else if (QComboBox* list = lists_[index]) {
            const QSignalBlocker quiet(list);
            // A stored 2 in the writes list selects "1 pass"; a stored 40 exceeds the count and
            // selects nothing.
            const std::int64_t position = shown.get(entry.key);
            // A value no entry stands for (a store written by another tool) selects nothing.
            list->setCurrentIndex(position >= 0 && position < list->count() ? static_cast<int>(position)
                                                                            : -1);
        }
    }
}

// Whichever control changed, all are read back. PartiallyChecked is not Unchecked, so it stores 1.
void PreferencesPanel::miscChanged() {
    for (const SettingEntry& entry : kSettingTable) {
        const auto index = static_cast<std::size_t>(entry.key);
        if (const QCheckBox* box = boxes_[index]) {
            preferences_.setDisplayedValue(entry.key, box->checkState() != Qt::Unchecked ? 1 : 0);
        } else if (const QComboBox* list = lists_[index]) {
            // A list showing no entry keeps its value rather than storing "no position".
            if (list->currentIndex() >= 0) preferences_.setDisplayedValue(entry.key, list->currentIndex());
        }
    }
    commitAndSave();
}

// Displayed values are committed before saving, so the save writes what was just read; the signal
// comes only after both.
void PreferencesPanel::commitAndSave() {
    preferences_.commitDisplayedValues();
    preferences_.saveChangedDefaults();
    emit saved();
}

}  // namespace korvane::desktop
