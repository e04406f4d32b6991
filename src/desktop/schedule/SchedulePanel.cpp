// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/schedule/SchedulePanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

namespace korvane::desktop {
namespace {

QComboBox* list(QWidget* parent, const QStringList& titles) {
    auto* box = new QComboBox(parent);
    box->addItems(titles);
    return box;
}

}  // namespace

// With Qt::Window the panel is its own top-level window even when given a parent.
SchedulePanel::SchedulePanel(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(tr("Schedule"));

    interval_ = list(this, {tr("Daily"), tr("Weekly"), tr("Monthly")});
    // ScheduleWrapper enables these by position: 0 to 6 are the weekdays and 7 to 9 the days of
    // the month. The order must stay.
    day_ = list(this, {tr("Sunday"), tr("Monday"), tr("Tuesday"), tr("Wednesday"), tr("Thursday"),
                       tr("Friday"), tr("Saturday"), tr("the 1st"), tr("the 15th"), tr("the 28th")});
    // Twelve blank items that retitleHours names. They must exist before it runs.
    hour_ = list(this, {});
    for (int i = 0; i < 12; ++i) hour_->addItem(QString());
    ampm_ = list(this, {tr("AM"), tr("PM")});
    // Needs ampm_ made above. At first AM is chosen, so the items read 1:00 to 12:00.
    retitleHours();
    disk_ = list(this, {tr("Only the specific disks"), tr("The startup disk"), tr("Other local disks"),
                        tr("Startup and other local disks"), tr("All disks, network and optical too")});
    disk_->setToolTip(
        tr("Local disks leave out network volumes and optical discs; the specific disks are "
           "shredded whatever they are"));

    specificDisks_ = new QToolButton(this);
    // Not translated, and the same title as the first item ScheduleWrapper puts in the menu.
    specificDisks_->setText(QStringLiteral("Specific Disks"));
    // InstantPopup opens the menu on a plain click; the button has no action of its own.
    specificDisks_->setPopupMode(QToolButton::InstantPopup);
    specificDisks_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    specificDiskMenu_ = new QMenu(specificDisks_);
    specificDisks_->setMenu(specificDiskMenu_);

    next_ = new QLabel(this);
    next_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    last_ = new QLabel(this);
    last_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* when = new QHBoxLayout;
    when->addWidget(hour_);
    when->addWidget(ampm_);
    when->addStretch();
    auto* which = new QHBoxLayout;
    which->addWidget(disk_);
    which->addWidget(specificDisks_);
    which->addStretch();

    auto* form = new QFormLayout(this);
    // Lists keep their natural width instead of stretching with the window.
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    form->addRow(tr("Shred free space:"), interval_);
    form->addRow(tr("On:"), day_);
    form->addRow(tr("At:"), when);
    form->addRow(tr("Disks:"), which);
    form->addRow(tr("Next run:"), next_);
    form->addRow(tr("Last run:"), last_);
    whenClosed_ = new QCheckBox(tr("Also run when Korvane X is closed"), this);
    form->addRow(whenClosed_);
    // Lines of their own rather than wrapped: a wrapped label's height is not what the window is
    // first given, and its last line would be cut off.
    auto* note = new QLabel(tr("Weekly and monthly runs start one hour after the hour chosen.\n"
                               "Nobody is asked during a run; one missed while the computer\n"
                               "was off is made when it is back."),
                            this);
    // Disabled only so the note is drawn greyed.
    note->setEnabled(false);
    form->addRow(note);
    // Connected after the first naming. A switch of AM/PM renames the hours in place, so the
    // chosen index stays.
    connect(ampm_, &QComboBox::currentIndexChanged, this, &SchedulePanel::retitleHours);
}

void SchedulePanel::retitleHours() {
    const bool afternoon = ampm_->currentIndex() == 1;
    for (int i = 0; i < 12; ++i) {
        const int hour = i + 1 + (afternoon ? 12 : 0);
        // With PM, index 0 gives 13:00 and index 11 gives 24, shown as "24:00 (midnight)". With
        // AM, indexes 0 to 11 give 1:00 to 12:00.
        hour_->setItemText(i, hour == 24 ? tr("24:00 (midnight)") : QStringLiteral("%1:00").arg(hour));
    }
}

}  // namespace korvane::desktop
