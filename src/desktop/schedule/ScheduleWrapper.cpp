// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/schedule/ScheduleWrapper.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cstdio>

#include "platform/ProcessEnvironment.h"

namespace korvane::desktop {
namespace {

void reportUnsaved(const Status& saved) {
    if (!saved) std::fprintf(stderr, "Could not save the schedule: %s\n", saved.error().message.c_str());
}

// A change of the settings file is read once its writer is done: QSettings writes a new file and
// renames it over the old one, and korvane may write twice in a row.
constexpr int kSettleMs = 100;

}  // namespace

ScheduleWrapper::ScheduleWrapper(ScheduleDependencies deps, QObject* parent)
    : QObject(parent),
      deps_(std::move(deps)),
      runner_(deps_.engine, deps_.schedule, deps_.lockPath, deps_.clock),
      panel_(std::make_unique<SchedulePanel>()) {
    reportUnsaved(deps_.schedule.creationStatus());
    shown_ = deps_.schedule.record();
    populateDiskMenu();
    showSchedule(shown_);
    adjustScheduleGUI();
    setAndShowTimer();

    SchedulePanel& p = *panel_;
    for (QComboBox* list : {p.mScheduleIntervalPopup(), p.mScheduleDayPopup(), p.mScheduleHourPopup(),
                            p.mScheduleAMPMPopup(), p.mScheduleDiskPopup()}) {
        // A person's choice only: the lists also change when the panel fits them.
        connect(list, &QComboBox::activated, this, &ScheduleWrapper::scheduleDidChange);
    }
    connect(p.runWhenClosedCheckbox(), &QCheckBox::clicked, this, &ScheduleWrapper::switchRunWhenClosed);
    connect(&timer_, &ScheduleTimer::fired, this, &ScheduleWrapper::handleTimer);
    connect(&timer_, &ScheduleTimer::clockChanged, this, &ScheduleWrapper::setAndShowTimer);

    if (!deps_.settingsFile.empty()) {
        settle_ = new QTimer(this);
        settle_->setSingleShot(true);
        settle_->setInterval(kSettleMs);
        connect(settle_, &QTimer::timeout, this, &ScheduleWrapper::takeChangesMadeElsewhere);
        // The folder, not the file alone: each write puts a new file in the old one's place.
        watcher_ = new QFileSystemWatcher(this);
        const QString file = QString::fromStdString(deps_.settingsFile);
        watcher_->addPath(QFileInfo(file).absolutePath());
        if (QFileInfo::exists(file)) watcher_->addPath(file);
        const auto changed = [this] { settle_->start(); };
        connect(watcher_, &QFileSystemWatcher::directoryChanged, this, changed);
        connect(watcher_, &QFileSystemWatcher::fileChanged, this, changed);
    }
}

ScheduleWrapper::~ScheduleWrapper() {
    // A systemctl still asked about the timer: its answer has nobody to go to any more.
    for (QProcess* process : findChildren<QProcess*>()) {
        process->disconnect(this);
        process->kill();
        process->waitForFinished();
    }
}

void ScheduleWrapper::showPanel() {
    takeChangesMadeElsewhere();
    askRunWhenClosed();
    panel_->show();
    panel_->raise();
    panel_->activateWindow();
}

void ScheduleWrapper::takeChangesMadeElsewhere() {
    if (watcher_) {
        // A file that was replaced is watched anew.
        const QString file = QString::fromStdString(deps_.settingsFile);
        if (QFileInfo::exists(file) && !watcher_->files().contains(file)) watcher_->addPath(file);
    }
    reportUnsaved(deps_.schedule.reload());
    const ScheduleRecord r = deps_.schedule.record();
    if (r != shown_) {
        shown_ = r;
        populateDiskMenu();
        showSchedule(r);
        // The lists stay disabled while a run is under way; its end enables them.
        if (!running()) adjustScheduleGUI();
        setAndShowTimer();
    }
    emit scheduleReloaded();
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
    shown_ = deps_.schedule.record();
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
        if (disk.freespacePath.empty()) {
            text = disk.place == ChosenPlace::Ambiguous
                       ? tr("%1 (which one? several volumes have this name)").arg(text)
                       : tr("%1 (not mounted)").arg(text);
        }
        QAction* item = menu->addAction(text);
        item->setCheckable(true);
        item->setChecked(disk.chosen);
        if (!disk.mountPoint.empty()) item->setToolTip(QString::fromStdString(disk.mountPoint));
        connect(item, &QAction::triggered, this,
                [this, index = static_cast<int>(i)](bool checked) { scheduledDiskMenuItem(index, checked); });
    }
}

void ScheduleWrapper::scheduledDiskMenuItem(int index, bool checked) {
    if (index < 0 || static_cast<std::size_t>(index) >= disks_.size()) return;
    SpecificDisk& disk = disks_[static_cast<std::size_t>(index)];
    reportUnsaved(deps_.schedule.reload());
    ScheduleRecord r = deps_.schedule.record();
    // Kept with its UUID: a run takes this volume and no other of its name.
    std::erase(r.specificDisks, disk.entry);
    if (checked) r.specificDisks.push_back(disk.entry);
    disk.chosen = checked;
    reportUnsaved(deps_.schedule.store(r));
    shown_ = deps_.schedule.record();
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
    const std::time_t now = deps_.clock();
    const auto when = nextRunTime(r, now);
    if (!when) {
        next->setText(tr("None: the interval is not daily, weekly or monthly"));
        return;
    }
    next->setText(QString::fromStdString(scheduleTimeText(*when)));
    armedSince_ = now;
    timer_.armAt(*when);
}

void ScheduleWrapper::handleTimer() {
    timer_.disarm();
    // The run takes the schedule as it is now, also as the command line left it, and only when a
    // moment of it has come that no run took yet (the systemd timer may have run it).
    const ScheduledRunPorts ports{deps_.volumes, deps_.freespacePathFor};
    auto prepared = std::make_shared<PreparedRun>(runner_.prepare(RunWhen::IfDue, ports, armedSince_));
    shown_ = deps_.schedule.record();
    populateDiskMenu();
    showSchedule(shown_);
    if (!prepared->goesAhead()) {
        // A run under way enables the lists at its end.
        if (prepared->start() != RunStart::AnotherRun || !running()) adjustScheduleGUI();
        setAndShowTimer();
        return;
    }
    setListsEnabled(false);
    deps_.engine.startWorker([this, prepared]() mutable {
        const ScheduledRunOutcome outcome = runner_.run(std::move(*prepared));
        prepared.reset();  // the lock goes with it
        deps_.mainThread.post(
            [this, lastTime = outcome.lastTime, saved = outcome.saved, problem = outcome.lockProblem] {
                reportUnsaved(saved);
                if (!problem.empty())
                    std::fprintf(stderr, "Scheduled runs cannot be kept apart: %s\n", problem.c_str());
                shown_ = deps_.schedule.record();
                panel_->mScheduleLastTimeTextbox()->setText(QString::fromStdString(lastTime));
                adjustScheduleGUI();
                emit runFinished();
            });
    });
    setAndShowTimer();
}

void ScheduleWrapper::runSystemctl(UserTimerAction action) {
    const std::vector<std::string> command = userTimerCommand(action);
    auto* process = new QProcess(this);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const std::string& assignment : userTimerEnvironment(processEnvironment())) {
        const auto eq = assignment.find('=');
        environment.insert(QString::fromStdString(assignment.substr(0, eq)),
                           QString::fromStdString(assignment.substr(eq + 1)));
    }
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    QStringList arguments;
    for (std::size_t i = 1; i < command.size(); ++i) arguments << QString::fromStdString(command[i]);
    QCheckBox* box = panel_->runWhenClosedCheckbox();
    const auto finished = [this, process, action, box](int status, QProcess::ExitStatus how) {
        process->deleteLater();
        const ProgramResult result{how == QProcess::NormalExit ? status : -1,
                                   process->readAll().toStdString()};
        if (action != UserTimerAction::Ask) {
            if (result.status != 0) {
                auto* message =
                    new QMessageBox(QMessageBox::Warning, tr("Schedule"),
                                    tr("The timer could not be turned %1: %2")
                                        .arg(action == UserTimerAction::TurnOn ? tr("on") : tr("off"),
                                             QString::fromStdString(result.output).trimmed()),
                                    QMessageBox::Ok, panel_.get());
                message->setAttribute(Qt::WA_DeleteOnClose);
                message->open();
            }
            runSystemctl(UserTimerAction::Ask);
            return;
        }
        const UserTimerState state = userTimerStateOf(result);
        box->setChecked(state.state == UserTimerState::State::On);
        box->setEnabled(state.state != UserTimerState::State::Unknown);
        box->setToolTip(
            state.state == UserTimerState::State::Unknown
                ? tr("No timer of your session can be reached: %1").arg(QString::fromStdString(state.why))
                : tr("A systemd timer of your session (%1) looks every hour and runs the "
                     "schedule when it is due")
                      .arg(QString::fromUtf8(kScheduleTimerUnit)));
        emit runWhenClosedAnswered();
    };
    connect(process, &QProcess::finished, this, finished);
    connect(process, &QProcess::errorOccurred, this, [this, process, box](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;
        process->deleteLater();
        box->setChecked(false);
        box->setEnabled(false);
        box->setToolTip(tr("systemctl could not be started: %1").arg(process->errorString()));
        emit runWhenClosedAnswered();
    });
    process->start(QString::fromStdString(command.front()), arguments);
}

void ScheduleWrapper::askRunWhenClosed() { runSystemctl(UserTimerAction::Ask); }

void ScheduleWrapper::switchRunWhenClosed(bool on) {
    QCheckBox* box = panel_->runWhenClosedCheckbox();
    // Until systemctl has answered, the box shows what was asked and takes no second click.
    box->setEnabled(false);
    // The timer's runs take a moment only when it came after the last change (D_ChangedTime):
    // turning it on is such a change, so a moment that passed before is not run at once.
    if (on) {
        reportUnsaved(deps_.schedule.reload());
        reportUnsaved(deps_.schedule.store(deps_.schedule.record()));
        shown_ = deps_.schedule.record();
    }
    runSystemctl(on ? UserTimerAction::TurnOn : UserTimerAction::TurnOff);
}

}  // namespace korvane::desktop
