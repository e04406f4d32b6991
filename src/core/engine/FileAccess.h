#pragma once
// The shredding engine: one per process. It holds what is process-wide (the front end's ports,
// the settings, the generator, the yes-to-all flag, the free-space busy marker and cancel
// request); the working state of each run lives in that run's RunState.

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

#include "engine/EnginePorts.h"
#include "engine/RunState.h"
#include "journal/JournalFacts.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/ProcessRandom.h"
#include "settings/Preferences.h"

namespace korvane {

// Effective uid 0, or CAP_SYS_RESOURCE in the effective set: what the kernel's file systems
// ask before they hand out their reserved blocks.
bool processMayUseReservedBlocks();

// Receives the fill folder of a volume from the removal hook; the free-space shredder fills it.
class FreeSpaceFiller {
public:
    virtual ~FreeSpaceFiller() = default;
    virtual void shredFreespace(RunState& run, const std::string& folder) = 0;
};

// A run the user started, or a scheduled one. Nobody watches a scheduled run: it answers its
// own confirmations as "Yes to all", leaving the process-wide flag alone, and treats only
// volumes (an entry that is no longer a mounted volume, say one unmounted since the list was
// made, is passed over, never shredded as the folder it has become).
enum class RunKind { Manual, Scheduled };

struct EngineDependencies {
    Preferences& preferences;
    ProcessRandom& random;
    MainThread& mainThread;
    EngineDisplay& display;
    AlertPresenter& alerts;
    NotificationCenter& notifications;
    VolumeDirectory& volumes;
    Workspace& workspace;
};

class FileAccess {
public:
    explicit FileAccess(EngineDependencies deps);
    // Waits for every worker the engine started.
    ~FileAccess();
    FileAccess(const FileAccess&) = delete;
    FileAccess& operator=(const FileAccess&) = delete;

    // --- runs ---
    // One run of the item driver over the list, on the calling thread. The list is consumed from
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
    bool workersRunning() {
        std::lock_guard lock(workersMutex_);
        for (const Worker& w : workers_)
            if (!w.done->load()) return true;
        return false;
    }

    // What the runs under way have not finished: for each run the entry in hand, then those not
    // begun. Any thread: a front end that ends the process during a run says what it leaves.
    struct ItemInHand {
        std::string entry;
        bool begun = false;
    };
    std::vector<ItemInHand> itemsInHand() const;
    // The driver's account of its run: the list as it starts, each entry it is done with.
    void runStarted(const RunState& run, const std::vector<std::string>& list);
    void entryFinished(const RunState& run);
    void runEnded(const RunState& run);

    // The yes-to-all checkbox's action.
    void toggleYesToAll(bool checked) { gYesToAll = checked ? 1 : 0; }
    // The free-space cancel button's action; main thread. A "Yes" given after the fill it was
    // asked about has ended changes nothing.
    void mCancelFreespace();
    // Asks every run to stop before its next item: the item under way is finished, and the run
    // closes the log with the quit line. Any thread; it stays asked (the front end is ending).
    void requestStopAfterItem() { stopAfterItem_ = true; }
    bool stopAfterItemRequested() const { return stopAfterItem_.load(); }

    Preferences& preferences() const { return deps_.preferences; }
    ProcessRandom& random() const { return deps_.random; }
    MainThread& mainThread() const { return deps_.mainThread; }
    EngineDisplay& display() const { return deps_.display; }
    AlertPresenter& alerts() const { return deps_.alerts; }
    NotificationCenter& notifications() const { return deps_.notifications; }
    VolumeDirectory& volumes() const { return deps_.volumes; }
    Workspace& workspace() const { return deps_.workspace; }

    // The engine alert: shown modally on the main thread while the calling worker waits.
    // The answer is left in the run's mNSAlertResult and returned. When the application is
    // shutting down the alert is not shown and the answer is the default button.
    int showAlertOnMainThread(RunState& run, const EngineAlert& alert);

    // Posts one activity-log line.
    void log(std::string line);
    // Overwrites a file in place with the current plan, without progress (the old log file).
    void shredForksQuietly(const std::string& path);

    // Inside Flatpak or Snap, names are shredded in place instead of in a holding folder.
    void setSandboxed(bool sandboxed) { sandboxed_ = sandboxed; }
    bool appIsSandboxed() const { return sandboxed_; }
    void setFreeSpaceFiller(FreeSpaceFiller* filler) { freeSpaceFiller_ = filler; }
    FreeSpaceFiller* freeSpaceFiller() const { return freeSpaceFiller_; }
    // The pause an error hook takes before looking again; tests make it instant.
    void setPause(std::function<void(std::chrono::milliseconds)> pause) { pause_ = std::move(pause); }
    void pause(std::chrono::milliseconds d) const { pause_(d); }
    // How long overwriting a journal may take at the end of a run of items; beyond it the run
    // says that names may remain there. Tests set it.
    void setJournalBudget(std::chrono::nanoseconds budget) { journalBudget_ = budget.count(); }
    std::chrono::nanoseconds journalBudget() const { return std::chrono::nanoseconds(journalBudget_.load()); }
    // The journal of the file system holding a path; tests that must not depend on the
    // machine's own file systems replace it. Set before runs start.
    void setJournalLookup(std::function<Result<JournalFacts>(const std::string&)> lookup) {
        journalLookup_ = std::move(lookup);
    }
    Result<JournalFacts> journalOf(const std::string& path) const { return journalLookup_(path); }
    // Whether a path lies on a solid-state disk; false until a front end sets the real test.
    void setSolidStateTest(std::function<bool(const std::string&)> test) { solidState_ = std::move(test); }
    bool pathIsOnSolidStateDisk(const std::string& path) const { return solidState_ && solidState_(path); }
    // The copy-on-write file system a path lies on ("btrfs"), where overwriting in place cannot
    // reach the old blocks; the real test unless a test sets its own.
    using CopyOnWriteTest = std::function<std::optional<std::string>(const std::string&)>;
    void setCopyOnWriteTest(CopyOnWriteTest test) { copyOnWrite_ = std::move(test); }
    std::optional<std::string> copyOnWriteFileSystem(const std::string& path) const { return copyOnWrite_(path); }

    // The progress label: posted to the display, and remembered so that a file run can give it
    // back to a free-space run that is still filling.
    void postLabel(std::string text);
    std::string currentLabel() const;

    // --- free space: one fill per engine ---
    // Claims the busy marker for entry in one step; false (and the running entry) when taken.
    bool beginFreeSpace(const std::string& entry, std::string& runningEntry);
    void setFreeSpaceFile(std::optional<std::string> folder);
    // Releases the busy marker; a cancel request goes with it.
    void endFreeSpace();
    std::optional<std::string> freeSpaceVolume() const;  // mFreeSpaceVolume
    std::optional<std::string> freeSpaceFile() const;    // mFreeSpaceFile
    // The display title of a volume entry for messages: its menu title, else the entry itself.
    std::string volumeTitle(const std::string& entry);

    // The fill of the volume that holds the busy marker: under way from fillStarted() to
    // fillEnded(). A cancel request exists only in between, so it can never cut short anything
    // that runs after the fill (a file of a later run, the old log).
    // Gives the fill's number, which a cancel request may name.
    std::uint64_t fillStarted();
    void fillEnded();
    // The number of the fill under way, or nullopt.
    std::optional<std::uint64_t> runningFill() const;
    // Sets the cancel request when a fill runs (the one numbered `fill`, when given), in one
    // step with the busy marker; false when there is no such fill to cancel.
    bool requestFreeSpaceCancel(std::optional<std::uint64_t> fill = std::nullopt);
    // Read by the fill between its files and by the fork writer between the chunks of the
    // fill's own files.
    bool freeSpaceCancelRequested() const { return mUserDidCancelFreespace.load(); }
    // Whether this process may write the blocks a file system keeps for its administrator
    // (effective uid 0 or CAP_SYS_RESOURCE); tests put their own answer in.
    bool mayUseReservedBlocks() const { return mayUseReserve_ ? mayUseReserve_() : processMayUseReservedBlocks(); }
    void setReservedBlocksTest(std::function<bool()> test) { mayUseReserve_ = std::move(test); }
    // Free-space bytes still to fill, read by the fork writer for the fill object.
    std::atomic<std::int64_t> mFreeSpaceSize{0};
    // Free-space reference size of the drift correction.
    std::atomic<std::int64_t> mOriginalFreeSpace{0};
    // The yes-to-all flag, process-wide.
    std::atomic<int> gYesToAll{0};

private:
    struct RunEntries {
        std::vector<std::string> entries;
        std::size_t finished = 0;
    };

    EngineDependencies deps_;
    mutable std::mutex runEntriesMutex_;
    std::map<const RunState*, RunEntries> runEntries_;
    std::atomic<bool> sandboxed_{false};
    FreeSpaceFiller* freeSpaceFiller_ = nullptr;
    std::unique_ptr<FreeSpaceFiller> ownFiller_;
    std::function<bool(const std::string&)> solidState_;
    CopyOnWriteTest copyOnWrite_;
    std::atomic<bool> stopAfterItem_{false};
    std::function<Result<JournalFacts>(const std::string&)> journalLookup_ = [](const std::string& path) {
        return korvane::journalOf(path);
    };
    std::atomic<std::int64_t> journalBudget_{std::chrono::nanoseconds(std::chrono::seconds(1)).count()};

    mutable std::mutex labelMutex_;
    std::string label_;

    mutable std::mutex freeSpaceMutex_;
    std::optional<std::string> mFreeSpaceVolume;
    std::optional<std::string> mFreeSpaceFile;
    std::optional<std::uint64_t> runningFill_;  // guarded by freeSpaceMutex_
    std::uint64_t fillsStarted_ = 0;            // guarded by freeSpaceMutex_
    // Set only under freeSpaceMutex_ while a fill runs; read without the lock between chunks.
    std::atomic<bool> mUserDidCancelFreespace{false};
    std::function<bool()> mayUseReserve_;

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

// Names of the notifications that cross subsystems.
inline constexpr const char* kLoggerOpenNotification = "DovrelLoggerOpenNotification";
inline constexpr const char* kLoggerLogNotification = "DovrelLoggerLogNotification";
inline constexpr const char* kLoggerCloseNotification = "DovrelLoggerCloseNotification";
inline constexpr const char* kLoggerFlushNotification = "DovrelLoggerFlushNotification";
inline constexpr const char* kFreespaceNotification = "dovrelKorvaneFreespaceNotification";

}  // namespace korvane
