// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The scheduler of the windows: shows and edits the schedule in its panel, keeps a timer armed
// for the next run, and when it fires hands the run's volumes to the engine on a worker of its
// own. A scheduled run takes no idle-sleep lock; quitting during its fill is guarded by the
// free-space notification like any fill.
//
// Wiring (the composition root, on the main thread):
//     ScheduleWrapper scheduler(deps);        // loads or creates the record, arms the timer
//     the "Schedule..." action      ->  scheduler.showPanel();
//     the mount watcher's change    ->  scheduler.populateDiskMenu();
// It must outlive the engine's workers (the composition root waits for them first).

#include <QObject>
#include <functional>
#include <memory>
#include <vector>

#include "desktop/schedule/SchedulePanel.h"
#include "desktop/schedule/ScheduleTimer.h"
#include "platform/MainThread.h"
#include "run/ShreddingEngine.h"
#include "schedule/NextRunTime.h"
#include "schedule/RunVolumes.h"
#include "schedule/ScheduleRecord.h"
#include "schedule/ScheduleRunner.h"
#include "volumes/OfferedVolumes.h"

namespace korvane::desktop {

struct ScheduleDependencies {
    Schedule& schedule;
    ShreddingEngine& engine;
    MainThread& mainThread;
    // The mounted volumes offered for free-space shredding, in the mount table's order.
    std::function<std::vector<OfferedVolume>()> volumes;
    FreespacePathLookup freespacePathFor;
    WallClock clock;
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
    // Rebuilds the specific-disk list: every offered volume, then the chosen ones not mounted.
    void populateDiskMenu();
    // The action of an item of the specific-disk list.
    void scheduledDiskMenuItem(int index, bool checked);
    // Names the next run in the panel and arms the timer for it.
    void setAndShowTimer();
    // The timer's firing: starts a run.
    void handleTimer();

signals:
    // After a run's end was recorded and shown.
    void runFinished();

private:
    void setListsEnabled(bool enabled);

    ScheduleDependencies deps_;
    ScheduleRunner runner_;
    std::unique_ptr<SchedulePanel> panel_;
    ScheduleTimer timer_;
    std::vector<SpecificDisk> disks_;  // mVolumePaths and mVolumeTitle, item by item
};

}  // namespace korvane::desktop
