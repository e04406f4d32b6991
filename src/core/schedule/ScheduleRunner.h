// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A scheduled run: the free space of the run's volumes, one at a time, on the engine's item
// driver, then the end of the run recorded as "D_LastTime". One scheduled run at a time per
// process; a run and a manual fill meet at the engine's busy marker (and across processes at
// the fill folder's lock) like any two runs.

#include <atomic>
#include <string>
#include <vector>

#include "run/ShreddingEngine.h"
#include "schedule/NextRunTime.h"
#include "schedule/ScheduleRecord.h"

namespace korvane {

struct ScheduledRunOutcome {
    bool ran = false;                     // false: another scheduled run was under way, nothing was done
    RunReport report;                     // what became of each volume (empty when the list was)
    std::vector<std::string> notReached;  // entries the driver did not get to (a busy fill stopped it)
    std::string lastTime;                 // "D_LastTime" as recorded
    Status saved;                         // how recording it went
};

class ScheduleRunner {
public:
    ScheduleRunner(ShreddingEngine& engine, Schedule& schedule, WallClock clock = systemWallClock())
        : engine_(engine), schedule_(schedule), clock_(std::move(clock)) {}
    ScheduleRunner(const ScheduleRunner&) = delete;
    ScheduleRunner& operator=(const ScheduleRunner&) = delete;

    // The run, on the calling thread (a worker's). The driver answers the run's confirmations
    // itself: nobody is there to answer at night, and the user chose these volumes when
    // scheduling. The end is recorded also when the list is empty or the driver stopped early.
    ScheduledRunOutcome run(std::vector<std::string> list);

    bool running() const { return mShreddingInProgress.load(); }

private:
    ShreddingEngine& engine_;
    Schedule& schedule_;
    WallClock clock_;
    std::atomic<bool> mShreddingInProgress{false};
};

}  // namespace korvane
