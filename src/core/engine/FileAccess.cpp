/*
 * Implements the process-wide engine. It runs item-driver runs on caller or worker threads and
 * keeps a per-run list of entries so that itemsInHand can report unfinished work. It also posts
 * labels to the display and guards the single free-space fill: a busy marker, numbered fills and a
 * cancel request, all under freeSpaceMutex_. Worker threads are tracked with done flags, reaped
 * when new workers start, and joined on destruction.
 */
#include "engine/FileAccess.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "engine/ForkWriter.h"
#include "engine/ItemDriver.h"
#include "freespace/CopyOnWrite.h"
#include "freespace/FreeSpaceShredder.h"

namespace korvane {

// The engine starts with its own free-space shredder and the real copy-on-write test;
// setFreeSpaceFiller and setCopyOnWriteTest replace these defaults.
FileAccess::FileAccess(EngineDependencies deps)
    : deps_(deps),
      ownFiller_(std::make_unique<FreeSpaceShredder>(*this)),
      copyOnWrite_([](const std::string& path) { return copyOnWriteFileSystemOf(path); }) {
    freeSpaceFiller_ = ownFiller_.get();
}

// Joining here keeps worker threads from outliving the engine they reference; destroying a
// joinable std::thread would terminate the process.
FileAccess::~FileAccess() { waitForWorkers(); }

int FileAccess::showAlertOnMainThread(RunState& run, const EngineAlert& alert) {
    // The answer stays kAlertOk if the invoked lambda never runs.
    int answer = kAlertOk;
    mainThread().invoke([&] { answer = alerts().runAlert(alert); });
    run.mNSAlertResult = answer;
    return answer;
}

void FileAccess::log(std::string line) { notifications().post(kLoggerLogNotification, std::move(line)); }

void FileAccess::shredForksQuietly(const std::string& path) {
    // This throwaway RunState is not registered with runStarted, so itemsInHand does not see this
    // work.
    RunState run(random());
    ForkWriter(*this, run).shredForks(path, false);
}

RunReport FileAccess::shredDroppedFile(std::vector<std::string>& list, RunKind kind) {
    RunState run(random());
    run.scheduled = kind == RunKind::Scheduled;
    // runStarted and runEnded bracket the driver so itemsInHand can see this run's list while it
    // is under way.
    runStarted(run, list);
    ItemDriver(*this, run).run(list);
    runEnded(run);
    return std::move(run.report);
}

void FileAccess::runStarted(const RunState& run, const std::vector<std::string>& list) {
    std::lock_guard lock(runEntriesMutex_);
    // Runs are keyed by the RunState's address, which stays valid only while the run's stack frame
    // lives.
    runEntries_[&run] = RunEntries{list, 0};
}

void FileAccess::entryFinished(const RunState& run) {
    std::lock_guard lock(runEntriesMutex_);
    if (auto it = runEntries_.find(&run); it != runEntries_.end()) ++it->second.finished;
}

void FileAccess::runEnded(const RunState& run) {
    std::lock_guard lock(runEntriesMutex_);
    runEntries_.erase(&run);
}

std::vector<FileAccess::ItemInHand> FileAccess::itemsInHand() const {
    std::vector<ItemInHand> items;
    std::lock_guard lock(runEntriesMutex_);
    for (const auto& [run, entries] : runEntries_)
        for (std::size_t i = entries.finished; i < entries.entries.size(); ++i)
            items.push_back(ItemInHand{entries.entries[i], i == entries.finished});
    return items;
}

void FileAccess::HandleThread(std::vector<std::string> list) {
    startWorker([this, list = std::move(list)]() mutable { shredDroppedFile(list); });
}

void FileAccess::startWorker(std::function<void()> body) {
    std::lock_guard lock(workersMutex_);
    // Reap the workers that have finished, so the list holds only runs under way.
    for (auto it = workers_.begin(); it != workers_.end();) {
        // The done flag is set after the body returns, so the join here waits at most for the
        // thread's exit.
        if (it->done->load()) {
            it->thread.join();
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    // The done flag is shared, so the flag outlives both the lambda and the Worker record.
    workers_.push_back(Worker{std::thread([body = std::move(body), done] {
                                  body();
                                  done->store(true);
                              }),
                              done});
}

void FileAccess::waitForWorkers() {
    for (;;) {
        // The list is swapped out under the lock and joined outside it, so a worker that starts
        // another worker does not deadlock; the loop repeats until no new workers appear.
        std::list<Worker> taken;
        {
            std::lock_guard lock(workersMutex_);
            taken.swap(workers_);
        }
        if (taken.empty()) return;
        for (auto& w : taken) w.thread.join();
    }
}

void FileAccess::postLabel(std::string text) {
    {
        std::lock_guard lock(labelMutex_);
        // The label is stored before posting, so currentLabel returns the new text at once, even
        // before the display shows it.
        label_ = text;
    }
    mainThread().post([this, text = std::move(text)] { display().setLabel(text); });
}

std::string FileAccess::currentLabel() const {
    std::lock_guard lock(labelMutex_);
    return label_;
}

bool FileAccess::beginFreeSpace(const std::string& entry, std::string& runningEntry) {
    // The marker is tested and claimed under one lock, so two runs can never both claim it.
    std::lock_guard lock(freeSpaceMutex_);
    if (mFreeSpaceVolume) {
        runningEntry = *mFreeSpaceVolume;
        return false;
    }
    mFreeSpaceVolume = entry;
    return true;
}

void FileAccess::setFreeSpaceFile(std::optional<std::string> folder) {
    std::lock_guard lock(freeSpaceMutex_);
    mFreeSpaceFile = std::move(folder);
}

void FileAccess::endFreeSpace() {
    std::lock_guard lock(freeSpaceMutex_);
    mFreeSpaceFile.reset();
    mFreeSpaceVolume.reset();
    // This clears the fill number too, so a later requestFreeSpaceCancel finds nothing to cancel.
    runningFill_.reset();
    mUserDidCancelFreespace = false;
}

std::uint64_t FileAccess::fillStarted() {
    std::lock_guard lock(freeSpaceMutex_);
    // Fill numbers start at 1 and never repeat within an engine. Each start also clears any stale
    // cancel request.
    runningFill_ = ++fillsStarted_;
    mUserDidCancelFreespace = false;
    return *runningFill_;
}

void FileAccess::fillEnded() {
    std::lock_guard lock(freeSpaceMutex_);
    runningFill_.reset();
    mUserDidCancelFreespace = false;
}

std::optional<std::uint64_t> FileAccess::runningFill() const {
    std::lock_guard lock(freeSpaceMutex_);
    return runningFill_;
}

bool FileAccess::requestFreeSpaceCancel(std::optional<std::uint64_t> fill) {
    std::lock_guard lock(freeSpaceMutex_);
    // For example, if fill 3 is running, a request that names fill 2 returns false and leaves fill
    // 3 untouched.
    if (!mFreeSpaceVolume || !runningFill_ || (fill && *fill != *runningFill_)) return false;
    mUserDidCancelFreespace = true;
    return true;
}

std::optional<std::string> FileAccess::freeSpaceVolume() const {
    std::lock_guard lock(freeSpaceMutex_);
    return mFreeSpaceVolume;
}

std::optional<std::string> FileAccess::freeSpaceFile() const {
    std::lock_guard lock(freeSpaceMutex_);
    return mFreeSpaceFile;
}

std::string FileAccess::volumeTitle(const std::string& entry) {
    // A volume dropped by its mount point may not be among the offered ones; name it by its path.
    return volumes().getDiskMenuItem(entry).value_or(entry);
}

void FileAccess::mCancelFreespace() {
    const auto volume = freeSpaceVolume();
    // The question is about the fill under way now; the user may take long enough to answer
    // that it ends, and another one starts, meanwhile.
    const auto fill = runningFill();
    const EngineAlert confirm{"Confirm",
                              "Are you sure you want to Cancel free space shredding on this item: " +
                                  volumeTitle(volume.value_or("")) + " ?",
                              "No", "Yes", ""};
    // The "No" button is the ok answer and "Yes" is the cancel answer, so only kAlertCancel goes
    // on to cancel.
    if (alerts().runAlert(confirm) != kAlertCancel) return;
    // This passes the fill number read before the alert, so a "Yes" given after that fill ended
    // cannot cancel a newer fill.
    if (fill) requestFreeSpaceCancel(fill);
    display().setCancelFreespaceEnabled(false);
}

bool processMayUseReservedBlocks() {
    if (::geteuid() == 0) return true;
    // This asks for the v3 capability layout, which has two 32-bit data words; if capget fails,
    // the answer is false.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    return (data[CAP_TO_INDEX(CAP_SYS_RESOURCE)].effective & CAP_TO_MASK(CAP_SYS_RESOURCE)) != 0;
}

}  // namespace korvane
