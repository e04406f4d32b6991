// SPDX-License-Identifier: GPL-3.0-or-later
#include "schedule/ScheduleRunner.h"

#include <algorithm>

#include "schedule/DueRun.h"
#include "shred/freespace/FreeSpaceFill.h"

namespace korvane {
namespace {

// Maps the engine's entry result to a volume result. An Incomplete entry counts as Cancelled when
// any of its problems is kFillCancelled. NotShredded and Declined both map to NotShredded.
VolumeResult resultOf(const EntryReport& entry) {
    switch (entry.result) {
        case EntryResult::Destroyed:
            return VolumeResult::Shredded;
        case EntryResult::Incomplete: {
            const bool cancelled =
                std::any_of(entry.problems.begin(), entry.problems.end(),
                            [](const ShredProblem& p) { return p.what == kFillCancelled; });
            return cancelled ? VolumeResult::Cancelled : VolumeResult::Incomplete;
        }
        case EntryResult::NotShredded:
        case EntryResult::Declined:
            return VolumeResult::NotShredded;
        case EntryResult::NotReached:
            return VolumeResult::NotReached;
    }
    // Reached only by a value outside the listed enumerators.
    return VolumeResult::NotReached;
}

}  // namespace

PreparedRun ScheduleRunner::prepare(RunWhen when, const ScheduledRunPorts& ports,
                                    std::optional<std::time_t> since) {
    PreparedRun prepared;
    // exchange returns the previous value: true means another prepared run of this process holds
    // the marker, so the default start_, AnotherRun, is returned. Otherwise the Marker deleter
    // sets the flag back to false once the returned PreparedRun is dropped.
    if (mShreddingInProgress.exchange(true)) return prepared;  // another run of this process
    prepared.marker_.reset(&mShreddingInProgress);

    ScheduleLock lock(lockPath_);
    if (lock.busy()) return prepared;
    // A lock that is neither held nor busy leaves its problem on record, and the run goes on
    // without the lock.
    prepared.lockProblem_ = lock.problem();
    // The lock moves into the prepared run, so it stays held until that run is carried out or
    // dropped.
    if (lock.held()) prepared.lock_.emplace(std::move(lock));

    // The record as it is now: "korvane schedule set" or the windows may have changed it, and a
    // run that held the lock until a moment ago has recorded its end.
    (void)schedule_.reload();
    const ScheduleRecord record = schedule_.record();
    if (!record.isScheduled()) {
        prepared.start_ = RunStart::NothingScheduled;
    } else if (when == RunWhen::IfDue && !runIsDue(record, clock_(), since)) {
        prepared.start_ = RunStart::NotDue;
    } else {
        prepared.start_ = RunStart::Ran;
        prepared.plan_ = planRun(record, ports.volumes(), ports.freespacePathFor);
    }
    return prepared;
}

// Takes the prepared run by value, so its lock and marker are released when this returns.
ScheduledRunOutcome ScheduleRunner::run(PreparedRun prepared) {
    ScheduledRunOutcome outcome;
    outcome.start = prepared.start_;
    outcome.lockProblem = prepared.lockProblem_;
    // A run that does not go ahead returns before "D_LastTime" is written.
    if (!prepared.goesAhead()) return outcome;

    std::vector<std::string> list = prepared.plan_.freespacePaths();
    // Every free-space path goes to the engine in one call. An empty list leaves the report empty,
    // and the end is still recorded below.
    if (!list.empty()) outcome.report = engine_.shredDroppedFile(list, RunKind::Scheduled);

    for (const PlannedVolume& v : prepared.plan_.volumes) {
        ScheduledVolume volume;
        volume.title = v.title;
        volume.mountPoint = v.mountPoint;
        volume.freespacePath = v.freespacePath;
        // Each planned volume is matched to the engine's entry by its free-space path. A volume
        // without an entry keeps NotReached and no problems.
        const auto entry = std::find_if(outcome.report.entries.begin(), outcome.report.entries.end(),
                                        [&](const EntryReport& e) { return e.entry == v.freespacePath; });
        if (entry != outcome.report.entries.end()) {
            volume.result = resultOf(*entry);
            volume.problems = entry->problems;
        }
        outcome.volumes.push_back(std::move(volume));
    }
    // Chosen volumes the plan skipped come after the planned ones, with no free-space path and no
    // problems.
    for (const SkippedVolume& s : prepared.plan_.skipped) {
        outcome.volumes.push_back(
            {s.chosen.name,
             s.chosen.mountPoint,
             "",
             s.place == ChosenPlace::Ambiguous ? VolumeResult::Ambiguous : VolumeResult::NotMounted,
             {},
             s.sameNamed});
    }

    // Recorded while the lock is held: whoever takes it next sees this run as the last.
    outcome.lastTime = scheduleTimeText(clock_());
    // prepared is still alive here, so the lock is held while the end of the run is written.
    outcome.saved = schedule_.setLastTime(outcome.lastTime);
    return outcome;
}

}  // namespace korvane
