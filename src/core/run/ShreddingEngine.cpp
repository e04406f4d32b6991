// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/ShreddingEngine.h"

#include <csignal>
#include <utility>

#include "run/DisplayStates.h"
#include "run/RunDriver.h"
#include "shred/ForkWriter.h"
#include "volumes/CopyOnWrite.h"
#include "volumes/FreeBytes.h"

namespace korvane {

ShreddingEngine::ShreddingEngine(EngineDependencies deps)
    : deps_(deps), copyOnWrite_([](const std::string& path) { return copyOnWriteFileSystemOf(path); }) {
    // A write past the file-size limit (ulimit -f) would kill the process in the middle of a
    // run, a holding folder and whole files left behind; ignored, it is EFBIG, which ends a
    // run past a file's end like a full disk and is reported inside its data.
    ::signal(SIGXFSZ, SIG_IGN);
}

ShreddingEngine::~ShreddingEngine() { waitForWorkers(); }

Answer ShreddingEngine::ask(RunState& run, const Question& question) {
    Answer answer = defaultAnswer(question.kind);
    run.progress.waiting(true);
    mainThread().invoke([&] { answer = alerts().ask(question); });
    run.progress.waiting(false);
    return answer;
}

void ShreddingEngine::log(std::string line) { notifications().post(kLoggerLogNotification, std::move(line)); }

void ShreddingEngine::shredForksQuietly(const std::string& path) {
    RunState run(random());
    ForkWriter(*this, run).shredForks(path, false);
}

RunReport ShreddingEngine::shredDroppedFile(std::vector<std::string>& list, RunKind kind) {
    RunState run(random());
    run.scheduled = kind == RunKind::Scheduled;
    runStarted(run, list);
    RunDriver(*this, run).run(list);
    runEnded(run);
    // However the run ended, its own "Yes to all" ends with it.
    if (!run.scheduled) showYesToAll(*this);
    return std::move(run.report);
}

void ShreddingEngine::runStarted(RunState& run, const std::vector<std::string>& list) {
    std::lock_guard lock(runEntriesMutex_);
    runEntries_[&run] = RunEntries{list, 0, &run};
    if (!run.scheduled) run.yesToAll = std::exchange(yesToAllForNextRun_, false);
}

void ShreddingEngine::toggleYesToAll(bool checked) {
    std::lock_guard lock(runEntriesMutex_);
    yesToAllForNextRun_ = checked;
    for (auto& [key, entries] : runEntries_)
        if (entries.run && !entries.run->scheduled) entries.run->yesToAll = checked;
}

bool ShreddingEngine::yesToAll() const {
    std::lock_guard lock(runEntriesMutex_);
    if (yesToAllForNextRun_) return true;
    for (const auto& [key, entries] : runEntries_)
        if (entries.run && !entries.run->scheduled && entries.run->yesToAll.load()) return true;
    return false;
}

void ShreddingEngine::entryFinished(const RunState& run) {
    std::lock_guard lock(runEntriesMutex_);
    if (auto it = runEntries_.find(&run); it != runEntries_.end()) ++it->second.finished;
}

void ShreddingEngine::runEnded(const RunState& run) {
    std::lock_guard lock(runEntriesMutex_);
    runEntries_.erase(&run);
}

std::vector<ShreddingEngine::ItemInHand> ShreddingEngine::itemsInHand() const {
    std::vector<ItemInHand> items;
    std::lock_guard lock(runEntriesMutex_);
    for (const auto& [run, entries] : runEntries_)
        for (std::size_t i = entries.finished; i < entries.entries.size(); ++i)
            items.push_back(ItemInHand{entries.entries[i], i == entries.finished});
    return items;
}

void ShreddingEngine::HandleThread(std::vector<std::string> list) {
    startWorker([this, list = std::move(list)]() mutable { shredDroppedFile(list); });
}

void ShreddingEngine::startWorker(std::function<void()> body) {
    std::lock_guard lock(workersMutex_);
    // Reap the workers that have finished, so the list holds only runs under way.
    for (auto it = workers_.begin(); it != workers_.end();) {
        if (it->done->load()) {
            it->thread.join();
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    workers_.push_back(Worker{std::thread([body = std::move(body), done] {
                                  body();
                                  done->store(true);
                              }),
                              done});
}

void ShreddingEngine::waitForWorkers() {
    for (;;) {
        std::list<Worker> taken;
        {
            std::lock_guard lock(workersMutex_);
            taken.swap(workers_);
        }
        if (taken.empty()) return;
        for (auto& w : taken) w.thread.join();
    }
}

bool ShreddingEngine::workersRunning() {
    std::lock_guard lock(workersMutex_);
    for (const Worker& w : workers_)
        if (!w.done->load()) return true;
    return false;
}

void ShreddingEngine::showActivity(Activity activity) {
    {
        std::lock_guard lock(activityMutex_);
        activity_ = activity;
    }
    mainThread().post([this, activity = std::move(activity)] { display().setActivity(activity); });
}

Activity ShreddingEngine::currentActivity() const {
    std::lock_guard lock(activityMutex_);
    return activity_;
}

void ShreddingEngine::showProgress(const ProgressRecord& record) {
    display().takeProgress(progressFields(record), mainThread());
}

void ShreddingEngine::showCancelEnabled(bool enabled) {
    mainThread().post([this, enabled] { display().setCancelFreespaceEnabled(enabled); });
}

bool ShreddingEngine::mayUseReservedBlocks() const {
    return mayUseReserve_ ? mayUseReserve_() : processMayUseReservedBlocks();
}

std::string ShreddingEngine::volumeTitle(const std::string& entry) {
    // A volume dropped by its mount point may not be among the offered ones; name it by its path.
    return volumes().getDiskMenuItem(entry).value_or(entry);
}

void ShreddingEngine::mCancelFreespace() {
    const auto volume = freeSpaceVolume();
    // The question is about the fill under way now; the user may take long enough to answer
    // that it ends, and another one starts, meanwhile.
    const auto fill = runningFill();
    if (alerts().ask(Question{Question::Kind::ConfirmCancelFill, volumeTitle(volume.value_or(""))}) !=
        Answer::Yes)
        return;
    if (fill) requestFreeSpaceCancel(fill);
    display().setCancelFreespaceEnabled(false);
}

}  // namespace korvane
