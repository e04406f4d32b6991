// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The scheduler of the windows: shows and edits the schedule in
// its panel, keeps a timer armed for the next run, and when it fires hands the run's volumes to
// the engine on a worker of its own. A scheduled run takes no idle-sleep lock; quitting during
// its fill is guarded by the free-space notification like any fill.
//
// The record lives in the settings file, which "korvane schedule set" and the systemd timer's
// runs change while the windows are open: the scheduler watches the file and takes every such
// change into its panel and its timer, and its own changes write only what they change.
//
// Wiring (the composition root, on the main thread):
//     ScheduleWrapper scheduler(deps);        // loads or creates the record, arms the timer
//     the "Schedule..." action      ->  scheduler.showPanel();
//     the mount watcher's change    ->  scheduler.populateDiskMenu();
// It must outlive the engine's workers (the composition root waits for them first).

#include <QObject>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/schedule/SchedulePanel.h"
#include "desktop/schedule/ScheduleTimer.h"
#include "platform/MainThread.h"
#include "run/ShreddingEngine.h"
#include "schedule/NextRunTime.h"
#include "schedule/RunVolumes.h"
#include "schedule/ScheduleRecord.h"
#include "schedule/ScheduleRunner.h"
#include "schedule/UserTimer.h"
#include "volumes/OfferedVolumes.h"

class QFileSystemWatcher;
class QProcess;
class QTimer;

namespace korvane::desktop {

struct ScheduleDependencies {
    Schedule& schedule;
    ShreddingEngine& engine;
    MainThread& mainThread;
    // The mounted volumes offered for free-space shredding, in the mount table's order.
    std::function<std::vector<OfferedVolume>()> volumes;
    FreespacePathLookup freespacePathFor;
    WallClock clock;
    // The lock every program that runs this schedule takes (scheduleLockPath).
    std::string lockPath;
    // The file the record lives in, watched for changes by other programs; "" watches nothing.
    std::string settingsFile = {};
};

class ScheduleWrapper final : public QObject {
    Q_OBJECT

public:
    // Start-up: the record, the list of specific disks, the panel, and the timer.
    explicit ScheduleWrapper(ScheduleDependencies deps, QObject* parent = nullptr);
    ~ScheduleWrapper() override;

    SchedulePanel& panel() { return *panel_; }
    ScheduleTimer& timer() { return timer_; }
    bool running() const { return runner_.running(); }

    // The "Schedule..." command: shows the panel and brings it to the front.
    void showPanel();

    // Sets the lists from the record.
    void showSchedule(const ScheduleRecord& record);
    // Enables the lists and fits the day list to the interval.
    void adjustScheduleGUI();
    // The action of the five lists: stores what they show.
    void scheduleDidChange();
    // Rebuilds the specific-disk list: every offered volume, then the chosen ones none of them is.
    void populateDiskMenu();
    // The action of an item of the specific-disk list.
    void scheduledDiskMenuItem(int index, bool checked);
    // Names the next run in the panel and arms the timer for it.
    void setAndShowTimer();
    // The timer's firing: starts a run, when one is due.
    void handleTimer();
    // Reads the record again and shows it, after another program changed the settings file.
    void takeChangesMadeElsewhere();
    // Asks whether the systemd timer is on, and shows the answer in the panel's check box.
    void askRunWhenClosed();

signals:
    // After a run's end was recorded and shown.
    void runFinished();
    // After the record was read again because the settings file changed.
    void scheduleReloaded();
    // After systemctl answered about the timer (asked, turned on or off).
    void runWhenClosedAnswered();

private:
    void setListsEnabled(bool enabled);
    void runSystemctl(UserTimerAction action);
    void switchRunWhenClosed(bool on);

    ScheduleDependencies deps_;
    ScheduleRunner runner_;
    std::unique_ptr<SchedulePanel> panel_;
    ScheduleTimer timer_;
    std::vector<SpecificDisk> disks_;  // mVolumePaths and mVolumeTitle, item by item
    // When the timer was armed: the clock was watched for this record from then on.
    std::optional<std::time_t> armedSince_;
    QFileSystemWatcher* watcher_ = nullptr;
    QTimer* settle_ = nullptr;  // one reading for a burst of changes
    ScheduleRecord shown_;      // the record as the panel and the timer last took it
};

}  // namespace korvane::desktop
