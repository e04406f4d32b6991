#include "desktop/settings/PreferencesPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QMetaObject>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "desktop/settings/PreferencesTitles.h"

namespace korvane::desktop {

PreferencesPanel::PreferencesPanel(Preferences& preferences, QWidget* parent)
    : QWidget(parent, Qt::Window), preferences_(preferences) {
    setWindowTitle(QStringLiteral("Preferences"));
    buildControls();
    applyDisplayedValues();
    preferences_.setViewRefreshHook([this] { reallyupdateUI(); });
}

PreferencesPanel::~PreferencesPanel() { preferences_.setViewRefreshHook({}); }

void PreferencesPanel::buildControls() {
    auto* checkBoxes = new QVBoxLayout;
    auto* lists = new QFormLayout;
    for (const SettingEntry& setting : kSettingTable) {
        const auto index = static_cast<std::size_t>(setting.key);
        if (setting.kind == SettingKind::Boolean) {
            auto* box = new QCheckBox(preferenceTitle(setting.key), this);
            // Any change, by hand or not; the refresh blocks the signals while it sets the boxes.
            connect(box, &QCheckBox::stateChanged, this, &PreferencesPanel::miscChanged);
            checkBoxes->addWidget(box);
            boxes_[index] = box;
        } else {
            auto* list = new QComboBox(this);
            const QStringList entries = listEntries(setting.key);
            for (const QString& entry : entries) {
                if (entry.isNull())
                    list->insertSeparator(list->count());
                else
                    list->addItem(entry);
            }
            connect(list, &QComboBox::currentIndexChanged, this, &PreferencesPanel::miscChanged);
            lists->addRow(preferenceTitle(setting.key), list);
            lists_[index] = list;
        }
    }

    revertButton_ = new QPushButton(QStringLiteral("Revert"), this);
    defaultsButton_ = new QPushButton(QStringLiteral("Factory Defaults"), this);
    connect(revertButton_, &QPushButton::clicked, this, [this] { preferences_.revert(); });
    connect(defaultsButton_, &QPushButton::clicked, this, [this] { preferences_.revertToDefault(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(revertButton_);
    buttons->addWidget(defaultsButton_);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(checkBoxes);
    layout->addLayout(lists);
    layout->addLayout(buttons);
}

void PreferencesPanel::showPanel() {
    reallyupdateUI();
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

void PreferencesPanel::applyDisplayedValues() {
    const SettingsValues& shown = preferences_.displayedValues();
    for (const SettingEntry& entry : kSettingTable) {
        const auto index = static_cast<std::size_t>(entry.key);
        if (QCheckBox* box = boxes_[index]) {
            const QSignalBlocker quiet(box);
            box->setCheckState(shown.flag(entry.key) ? Qt::Checked : Qt::Unchecked);
        } else if (QComboBox* list = lists_[index]) {
            const QSignalBlocker quiet(list);
            const std::int64_t position = shown.get(entry.key);
            // A value no entry stands for (a store written by another tool) selects nothing.
            list->setCurrentIndex(position >= 0 && position < list->count() ? static_cast<int>(position)
                                                                            : -1);
        }
    }
}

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
    preferences_.commitDisplayedValues();
}

}  // namespace korvane::desktop
