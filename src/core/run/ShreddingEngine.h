// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The shredding engine (older name: ShreddingEngine): one per process. It holds what is process-wide
// (the front end's ports, the settings, the generator, the yes-to-all flag, the free-space job
// and its cancel request, the workers it started); the working state of each run lives in that
// run's RunState. It is the port the shredding mechanisms work through (ShredContext).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "log/LogNotifications.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/ProcessRandom.h"
#include "run/EnginePorts.h"
#include "settings/Preferences.h"
#include "shred/FreeSpaceSlot.h"
#include "shred/RunState.h"
#include "shred/ShredContext.h"
#include "volumes/JournalFacts.h"

namespace korvane {

// Posted with the volume entry when a fill starts and with nil when it has ended; the windows
// follow it to guard quitting.
inline constexpr const char* kFreespaceNotification = "dovrelKorvaneFreespaceNotification";

// A run the user started, or a scheduled one. Nobody watches a scheduled run: it answers its
// own confirmations as "Yes to all", apart from the check box, and treats only volumes (an entry that is no
// longer a mounted volume, say one unmounted since the list was made, is passed over, never shredded as the
// folder it has become).
enum class RunKind { Manual, Scheduled };

struct EngineDependencies {
    Preferences& preferences;
    ProcessRandom& random;
    MainThread& mainThread;
    EngineDisplay& display;
    QuestionPresenter& alerts;
    NotificationCenter& notifications;
    VolumeDirectory& volumes;
    Workspace& workspace;
};

class ShreddingEngine final : public ShredContext {
public:
    explicit ShreddingEngine(EngineDependencies deps);
    // Waits for every worker the engine started.
    ~ShreddingEngine() override;
    ShreddingEngine(const ShreddingEngine&) = delete;
    ShreddingEngine& operator=(const ShreddingEngine&) = delete;

    // --- runs ---
    // One run of the run driver over the list, on the calling thread. The list is consumed from
    // the front; it is empty when the run worked through it, and holds the refused item and
    // everything after it when a protected folder or a busy free-space fill stopped the run.
    // The report says what became of each entry.
    RunReport shredDroppedFile(std::vector<std::string>& list, RunKind kind = RunKind::Manual);
    // Runs shredDroppedFile on a worker thread that the engine owns.
    void HandleThread(std::vector<std::string> list);
    // Runs body on a worker thread that the engine owns (front ends wrap a run, for example in
    // an idle-sleep assertion).
    void startWorker(std::function<void()> body);
    // Blocks until every worker has finished.
    void waitForWorkers();
    // Whether a worker the engine started is still under way (a front end that quits decides
    // by it whether the objects the workers use may be torn down).
    bool workersRunning();

    // What the runs under way have not finished: for each run the entry in hand, then those not
    // begun. Any thread: a front end that ends the process during a run says what it leaves.
    struct ItemInHand {
        std::string entry;
        bool begun = false;
    };
    std::vector<ItemInHand> itemsInHand() const;
    // The driver's account of its run: the list as it starts, each entry it is done with.
    void runStarted(RunState& run, const std::vector<std::string>& list);
    void entryFinished(const RunState& run);
    void runEnded(const RunState& run);

    // The yes-to-all check box's action: the person's answer for every confirmation of the runs
    // under way, and of the next run that starts (which takes it and leaves none for the one
    // after). A run's own "Yes to all" is its own: it never carries over to another run.
    void toggleYesToAll(bool checked);
    // What the check box shows: whether a run under way (or the next) answers by itself.
    bool yesToAll() const;
    // The free-space cancel button's action; main thread. A "Yes" given after the fill it was
    // asked about has ended changes nothing.
    void mCancelFreespace();
    // Asks every run to stop before its next item: the item under way is finished, and the run
    // closes the log with the quit line. Any thread; it stays asked (the front end is ending).
    void requestStopAfterItem() { stopAfterItem_ = true; }
    bool stopAfterItemRequested() const { return stopAfterItem_.load(); }

    MainThread& mainThread() const { return deps_.mainThread; }
    EngineDisplay& display() const { return deps_.display; }
    QuestionPresenter& alerts() const { return deps_.alerts; }
    NotificationCenter& notifications() const { return deps_.notifications; }
    VolumeDirectory& volumes() const { return deps_.volumes; }
    Workspace& workspace() const { return deps_.workspace; }

    // Overwrites a file in place with the current plan, without progress (the old log file).
    void shredForksQuietly(const std::string& path);

    // Inside Flatpak or Snap, names are shredded in place instead of in a holding folder.
    void setSandboxed(bool sandboxed) { sandboxed_ = sandboxed; }
    // The pause an error hook takes before looking again; tests make it instant.
    void setPause(std::function<void(std::chrono::milliseconds)> pause) { pause_ = std::move(pause); }
    // How long overwriting a journal may take at the end of a run of items; beyond it the run
    // says that names may remain there. Tests set it.
    void setJournalBudget(std::chrono::nanoseconds budget) { journalBudget_ = budget.count(); }
    // The journal of the file system holding a path; tests that must not depend on the
    // machine's own file systems replace it. Set before runs start.
    void setJournalLookup(std::function<Result<JournalFacts>(const std::string&)> lookup) {
        journalLookup_ = std::move(lookup);
    }
    // Whether a path lies on a solid-state disk; false until a front end sets the real test.
    void setSolidStateTest(std::function<bool(const std::string&)> test) { solidState_ = std::move(test); }
    bool pathIsOnSolidStateDisk(const std::string& path) const { return solidState_ && solidState_(path); }
    // The copy-on-write file system a path lies on ("btrfs"), where overwriting in place cannot
    // reach the old blocks; the real test unless a test sets its own.
    using CopyOnWriteTest = std::function<std::optional<std::string>(const std::string&)>;
    void setCopyOnWriteTest(CopyOnWriteTest test) { copyOnWrite_ = std::move(test); }
    std::optional<std::string> copyOnWriteFileSystem(const std::string& path) const {
        return copyOnWrite_(path);
    }
    // Whether this process may write the blocks a file system keeps for its administrator
    // (effective uid 0 or CAP_SYS_RESOURCE); tests put their own answer in.
    void setReservedBlocksTest(std::function<bool()> test) { mayUseReserve_ = std::move(test); }

    // What the progress area shows as last posted, so that a file run can give it back to a
    // free-space run that is still filling.
    Activity currentActivity() const;

    // --- free space: one job per engine ---
    std::optional<std::string> freeSpaceVolume() const { return freeSpace_.volume(); }
    std::optional<std::string> freeSpaceFile() const { return freeSpace_.fillFolder(); }
    // The number of the cancellable step under way, or nullopt.
    std::optional<std::uint64_t> runningFill() const { return freeSpace_.runningStep(); }
    // Sets the cancel request when a fill runs (the one numbered `fill`, when given); false when
    // there is no such fill to cancel.
    bool requestFreeSpaceCancel(std::optional<std::uint64_t> fill = std::nullopt) {
        return freeSpace_.requestCancel(fill);
    }

    // --- ShredContext ---
    const Preferences& preferences() const override { return deps_.preferences; }
    ProcessRandom& random() const override { return deps_.random; }
    // The question is asked on the main thread while the calling worker waits. When the
    // application is shutting down it is not asked and the answer is its default.
    Answer ask(RunState& run, const Question& question) override;
    // Posts one activity-log line.
    void log(std::string line) override;
    // Posted to the display, and remembered (currentActivity).
    void showActivity(Activity activity) override;
    void showProgress(const ProgressRecord& record) override;
    void showCancelEnabled(bool enabled) override;
    std::string volumeTitle(const std::string& entry) override;
    Result<JournalFacts> journalOf(const std::string& path) const override { return journalLookup_(path); }
    std::chrono::nanoseconds journalBudget() const override {
        return std::chrono::nanoseconds(journalBudget_.load());
    }
    bool mayUseReservedBlocks() const override;
    FreeSpaceSlot& freeSpace() override { return freeSpace_; }
    bool appIsSandboxed() const override { return sandboxed_; }
    void pause(std::chrono::milliseconds d) const override { pause_(d); }

private:
    struct RunEntries {
        std::vector<std::string> entries;
        std::size_t finished = 0;
        RunState* run = nullptr;
    };

    EngineDependencies deps_;
    mutable std::mutex runEntriesMutex_;
    std::map<const RunState*, RunEntries> runEntries_;
    bool yesToAllForNextRun_ = false;  // guarded by runEntriesMutex_
    std::atomic<bool> sandboxed_{false};
    std::function<bool(const std::string&)> solidState_;
    CopyOnWriteTest copyOnWrite_;
    std::atomic<bool> stopAfterItem_{false};
    std::function<Result<JournalFacts>(const std::string&)> journalLookup_ = [](const std::string& path) {
        return korvane::journalOf(path);
    };
    std::atomic<std::int64_t> journalBudget_{std::chrono::nanoseconds(std::chrono::seconds(1)).count()};
    std::function<bool()> mayUseReserve_;

    mutable std::mutex activityMutex_;
    Activity activity_;

    FreeSpaceSlot freeSpace_;

    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::mutex workersMutex_;
    std::list<Worker> workers_;
    std::function<void(std::chrono::milliseconds)> pause_ = [](std::chrono::milliseconds d) {
        std::this_thread::sleep_for(d);
    };
};

}  // namespace korvane
