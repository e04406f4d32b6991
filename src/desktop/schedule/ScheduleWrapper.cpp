// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/schedule/ScheduleWrapper.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QStandardItemModel>
#include <QToolButton>
#include <algorithm>
#include <cstdio>

namespace korvane::desktop {
namespace {

void reportUnsaved(const Status& saved) {
    if (!saved) std::fprintf(stderr, "Could not save the schedule: %s\n", saved.error().message.c_str());
}

}  // namespace

ScheduleWrapper::ScheduleWrapper(ScheduleDependencies deps, QObject* parent)
    : QObject(parent),
      deps_(std::move(deps)),
      runner_(deps_.engine, deps_.schedule, deps_.clock),
      panel_(std::make_unique<SchedulePanel>()) {
    reportUnsaved(deps_.schedule.creationStatus());
    populateDiskMenu();
    showSchedule(deps_.schedule.record());
    adjustScheduleGUI();
    setAndShowTimer();

    SchedulePanel& p = *panel_;
    for (QComboBox* list : {p.mScheduleIntervalPopup(), p.mScheduleDayPopup(), p.mScheduleHourPopup(),
                            p.mScheduleAMPMPopup(), p.mScheduleDiskPopup()}) {
        // A person's choice only: the lists also change when the panel fits them.
        connect(list, &QComboBox::activated, this, &ScheduleWrapper::scheduleDidChange);
    }
    connect(&timer_, &ScheduleTimer::fired, this, &ScheduleWrapper::handleTimer);
    connect(&timer_, &ScheduleTimer::clockChanged, this, &ScheduleWrapper::setAndShowTimer);
}

ScheduleWrapper::~ScheduleWrapper() = default;

void ScheduleWrapper::showPanel() {
    // "korvane schedule set" may have changed the record since the panel last showed it.
    if (!running()) {
        reportUnsaved(deps_.schedule.reload());
        populateDiskMenu();
        showSchedule(deps_.schedule.record());
        adjustScheduleGUI();
        setAndShowTimer();
    }
    panel_->show();
    panel_->raise();
    panel_->activateWindow();
}

void ScheduleWrapper::showSchedule(const ScheduleRecord& r) {
    SchedulePanel& p = *panel_;
    // A position no list has (a hand-edited file) shows no selection.
    const auto select = [](QComboBox* list, std::int64_t position) {
        list->setCurrentIndex(position >= 0 && position < list->count() ? static_cast<int>(position) : -1);
    };
    select(p.mScheduleIntervalPopup(), r.interval);
    select(p.mScheduleDayPopup(), r.day);
    select(p.mScheduleHourPopup(), r.hour);
    select(p.mScheduleAMPMPopup(), r.ampm);
    select(p.mScheduleDiskPopup(), r.disk);
    p.mScheduleLastTimeTextbox()->setText(QString::fromStdString(r.lastTime));
}

void ScheduleWrapper::setListsEnabled(bool enabled) {
    SchedulePanel& p = *panel_;
    for (QWidget* list : std::initializer_list<QWidget*>{p.mScheduleIntervalPopup(), p.mScheduleDayPopup(),
                                                         p.mScheduleHourPopup(), p.mScheduleAMPMPopup(),
                                                         p.mScheduleDiskPopup(), p.mSpecificDiskPopup()})
        list->setEnabled(enabled);
}

void ScheduleWrapper::adjustScheduleGUI() {
    setListsEnabled(true);
    QComboBox* day = panel_->mScheduleDayPopup();
    auto* items = qobject_cast<QStandardItemModel*>(day->model());
    for (int i = 0; i < day->count(); ++i) items->item(i)->setEnabled(true);
    switch (panel_->mScheduleIntervalPopup()->currentIndex()) {
        case kDaily:
            day->setEnabled(false);
            break;
        case kWeekly:
            for (int i = 7; i < 10; ++i) items->item(i)->setEnabled(false);
            if (day->currentIndex() >= 7 || day->currentIndex() < 0) day->setCurrentIndex(0);
            break;
        case kMonthly:
            for (int i = 0; i < 7; ++i) items->item(i)->setEnabled(false);
            if (day->currentIndex() <= 6) day->setCurrentIndex(7);
            break;
        default:
            break;
    }
}

void ScheduleWrapper::scheduleDidChange() {
    adjustScheduleGUI();
    SchedulePanel& p = *panel_;
    // The chosen volumes as they are on file now; the five lists as the panel shows them.
    reportUnsaved(deps_.schedule.reload());
    ScheduleRecord r = deps_.schedule.record();
    r.interval = p.mScheduleIntervalPopup()->currentIndex();
    r.day = p.mScheduleDayPopup()->currentIndex();
    r.hour = p.mScheduleHourPopup()->currentIndex();
    r.ampm = p.mScheduleAMPMPopup()->currentIndex();
    r.disk = p.mScheduleDiskPopup()->currentIndex();
    reportUnsaved(deps_.schedule.store(r));
    setAndShowTimer();
}

void ScheduleWrapper::populateDiskMenu() {
    QMenu* menu = panel_->specificDiskMenu();
    const QList<QAction*> old = menu->actions();
    for (QAction* item : old) {
        menu->removeAction(item);
        // Not at once: this may run while one of these items is delivering its own trigger.
        item->deleteLater();
    }
    // The pull-down's title item.
    QAction* title = menu->addAction(QStringLiteral("Specific Disks"));
    title->setEnabled(false);
    menu->addSeparator();

    disks_ = specificDisks(deps_.schedule.record(), deps_.volumes());
    for (std::size_t i = 0; i < disks_.size(); ++i) {
        const SpecificDisk& disk = disks_[i];
        QString text = QString::fromStdString(disk.title);
        if (disk.freespacePath.empty()) text = tr("%1 (not mounted)").arg(text);
        QAction* item = menu->addAction(text);
        item->setCheckable(true);
        item->setChecked(disk.chosen);
        if (!disk.freespacePath.empty()) item->setToolTip(QString::fromStdString(disk.freespacePath));
        connect(item, &QAction::triggered, this,
                [this, index = static_cast<int>(i)](bool checked) { scheduledDiskMenuItem(index, checked); });
    }
}

void ScheduleWrapper::scheduledDiskMenuItem(int index, bool checked) {
    if (index < 0 || static_cast<std::size_t>(index) >= disks_.size()) return;
    SpecificDisk& disk = disks_[static_cast<std::size_t>(index)];
    reportUnsaved(deps_.schedule.reload());
    ScheduleRecord r = deps_.schedule.record();
    std::erase(r.specificDisks, disk.title);
    if (checked) r.specificDisks.push_back(disk.title);
    disk.chosen = checked;
    reportUnsaved(deps_.schedule.store(r));
    setAndShowTimer();
}

void ScheduleWrapper::setAndShowTimer() {
    timer_.disarm();
    QLabel* next = panel_->mScheduleNextTimeTextbox();
    const ScheduleRecord r = deps_.schedule.record();
    if (!r.isScheduled()) {
        next->setText(QString::fromUtf8(kNothingScheduledHint));
        return;
    }
    const auto when = nextRunTime(r, deps_.clock());
    if (!when) {
        next->setText(tr("None: the interval is not daily, weekly or monthly"));
        return;
    }
    next->setText(QString::fromStdString(scheduleTimeText(*when)));
    timer_.armAt(*when);
}

void ScheduleWrapper::handleTimer() {
    timer_.disarm();
    // The run takes the schedule as it is now, also as the command line left it.
    reportUnsaved(deps_.schedule.reload());
    populateDiskMenu();
    const ScheduleRecord r = deps_.schedule.record();
    if (!r.isScheduled()) return;
    // The mounted volumes as they are now; the chosen ones through the list as last built.
    std::vector<std::string> list = volumesOfRun(r, deps_.volumes(), disks_, deps_.freespacePathFor);
    setListsEnabled(false);
    deps_.engine.startWorker([this, list = std::move(list)]() mutable {
        const ScheduledRunOutcome outcome = runner_.run(std::move(list));
        // A firing while a run was under way did nothing; that run enables the lists at its end.
        if (!outcome.ran) return;
        deps_.mainThread.post([this, lastTime = outcome.lastTime, saved = outcome.saved] {
            reportUnsaved(saved);
            panel_->mScheduleLastTimeTextbox()->setText(QString::fromStdString(lastTime));
            adjustScheduleGUI();
            emit runFinished();
        });
    });
    setAndShowTimer();
}

}  // namespace korvane::desktop
