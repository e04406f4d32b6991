// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The schedule panel's controls: five pop-up lists (interval, day, hour, morning or afternoon,
// which disks), the "Specific Disks" pull-down with an item per volume, and the next and last
// run, and the switch of the systemd timer that runs the schedule while the windows are closed.
// It holds controls only; ScheduleWrapper gives them their meaning.

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QToolButton;

namespace korvane::desktop {

class SchedulePanel final : public QWidget {
    Q_OBJECT

public:
    explicit SchedulePanel(QWidget* parent = nullptr);

    QComboBox* mScheduleIntervalPopup() const { return interval_; }
    QComboBox* mScheduleDayPopup() const { return day_; }
    QComboBox* mScheduleHourPopup() const { return hour_; }
    QComboBox* mScheduleAMPMPopup() const { return ampm_; }
    QComboBox* mScheduleDiskPopup() const { return disk_; }
    // The pull-down: the button titled "Specific Disks" and its menu of volumes.
    QToolButton* mSpecificDiskPopup() const { return specificDisks_; }
    QMenu* specificDiskMenu() const { return specificDiskMenu_; }
    QLabel* mScheduleNextTimeTextbox() const { return next_; }
    QLabel* mScheduleLastTimeTextbox() const { return last_; }
    // "Also run when Korvane X is closed": the user's systemd timer.
    QCheckBox* runWhenClosedCheckbox() const { return whenClosed_; }

    // The hour list names the hours of the half of the day the AM/PM list shows.
    void retitleHours();

private:
    QComboBox* interval_ = nullptr;
    QComboBox* day_ = nullptr;
    QComboBox* hour_ = nullptr;
    QComboBox* ampm_ = nullptr;
    QComboBox* disk_ = nullptr;
    QToolButton* specificDisks_ = nullptr;
    QMenu* specificDiskMenu_ = nullptr;
    QLabel* next_ = nullptr;
    QLabel* last_ = nullptr;
    QCheckBox* whenClosed_ = nullptr;
};

}  // namespace korvane::desktop
