// SPDX-License-Identifier: GPL-3.0-or-later
#include "schedule/ScheduleRunner.h"

namespace korvane {

ScheduledRunOutcome ScheduleRunner::run(std::vector<std::string> list) {
    ScheduledRunOutcome outcome;
    if (mShreddingInProgress.exchange(true)) return outcome;
    outcome.ran = true;
    if (!list.empty()) {
        outcome.report = engine_.shredDroppedFile(list, RunKind::Scheduled);
        outcome.notReached = list;
    }
    outcome.lastTime = scheduleTimeText(clock_());
    outcome.saved = schedule_.setLastTime(outcome.lastTime);
    mShreddingInProgress = false;
    return outcome;
}

}  // namespace korvane
