// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A scheduled run: the free space of the run's volumes, one at a time, on the engine's run
// driver, then the end of the run recorded as "D_LastTime". One scheduled run at a time for a
// user, across the windows and "korvane schedule run" (ScheduleLock); a scheduled run and a
// manual fill meet at the engine's busy marker (and across processes at the fill folder's
// lock) like any two runs.
//
// A run is prepared, then carried out: the windows prepare it on the main thread when their
// timer fires and carry it out on a worker; the command line does both on its own thread.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "run/ShreddingEngine.h"
#include "schedule/NextRunTime.h"
#include "schedule/RunVolumes.h"
#include "schedule/ScheduleLock.h"
#include "schedule/ScheduleRecord.h"

namespace korvane {

enum class RunWhen {
    Now,    // whatever the time ("korvane schedule run")
    IfDue,  // only when a moment of the schedule has come since its last run or change
};

// Why a run went ahead or not.
enum class RunStart {
    Ran,
    NothingScheduled,
    NotDue,
    AnotherRun,  // a scheduled run is under way, in this process or another: it is this moment's
};

// What became of one volume of the run.
enum class VolumeResult {
    Shredded,     // its free space was overwritten, all of it
    Incomplete,   // overwritten, but not all of it (see problems: the reserve, the journal, errors)
    Cancelled,    // the fill was cancelled (Ctrl-C, the cancel button); its files are removed
    NotShredded,  // nothing was overwritten (no access, not a volume any more)
    NotReached,   // the run stopped before it (another fill of it, an interrupt)
    NotMounted,   // a chosen volume that is not mounted
    Ambiguous,    // a chosen volume kept by name alone, which several mounted volumes have
};

struct ScheduledVolume {
    std::string title;
    std::string mountPoint;     // where it is mounted; for a chosen one not treated, where it was
    std::string freespacePath;  // "" for a chosen volume the run could not treat
    VolumeResult result = VolumeResult::NotReached;
    std::vector<ShredProblem> problems;  // what it left, with the system's reasons
    std::vector<std::string> sameNamed;  // Ambiguous: the mount points of the volumes of its name
};

struct ScheduledRunOutcome {
    RunStart start = RunStart::Ran;
    // The volumes of the run in its order, then the chosen ones it could not treat.
    std::vector<ScheduledVolume> volumes;
    RunReport report;      // the engine's own account, entry by entry
    std::string lastTime;  // "D_LastTime" as recorded
    Status saved;          // how recording it went
    // The lock could not be made (its folder, a file of another user's there): the run went on
    // without it, as a run did before there was one.
    std::string lockProblem;
    bool ran() const { return start == RunStart::Ran; }
};

// What a front end gives a run: the mounted volumes it offers (in the mount table's order) and
// the free-space path lookup.
struct ScheduledRunPorts {
    std::function<std::vector<OfferedVolume>()> volumes;
    FreespacePathLookup freespacePathFor;
};

class ScheduleRunner;

// A run that is about to go ahead holds the lock and the process's run marker until it has been
// carried out or is dropped.
class PreparedRun {
public:
    PreparedRun(PreparedRun&&) noexcept = default;
    PreparedRun& operator=(PreparedRun&&) noexcept = default;

    RunStart start() const { return start_; }
    bool goesAhead() const { return start_ == RunStart::Ran; }
    const RunPlan& plan() const { return plan_; }

private:
    friend class ScheduleRunner;
    struct Marker {
        void operator()(std::atomic<bool>* running) const { *running = false; }
    };
    PreparedRun() = default;

    RunStart start_ = RunStart::AnotherRun;
    std::unique_ptr<std::atomic<bool>, Marker> marker_;
    std::optional<ScheduleLock> lock_;
    std::string lockProblem_;
    RunPlan plan_;
};

class ScheduleRunner {
public:
    // lockPath: scheduleLockPath().
    ScheduleRunner(ShreddingEngine& engine, Schedule& schedule, std::string lockPath,
                   WallClock clock = systemWallClock())
        : engine_(engine), schedule_(schedule), lockPath_(std::move(lockPath)), clock_(std::move(clock)) {}
    ScheduleRunner(const ScheduleRunner&) = delete;
    ScheduleRunner& operator=(const ScheduleRunner&) = delete;

    // Takes the lock, reads the record as it is now (another program may have changed it), and
    // decides: nothing scheduled, not due, another run under way, or the volumes of the run.
    // since: when the caller began to watch the clock for this record (the windows' timer).
    PreparedRun prepare(RunWhen when, const ScheduledRunPorts& ports,
                        std::optional<std::time_t> since = std::nullopt);

    // Carries out a prepared run on the calling thread (a worker's): the driver answers the
    // run's confirmations itself, since nobody is there to answer at night and the user chose
    // these volumes when scheduling. The end is recorded also when the list is empty or the
    // driver stopped early. A run that does not go ahead records nothing.
    ScheduledRunOutcome run(PreparedRun prepared);

    bool running() const { return mShreddingInProgress.load(); }

private:
    ShreddingEngine& engine_;
    Schedule& schedule_;
    std::string lockPath_;
    WallClock clock_;
    std::atomic<bool> mShreddingInProgress{false};
};

}  // namespace korvane
