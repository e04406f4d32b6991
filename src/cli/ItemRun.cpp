#include "cli/ItemRun.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "cli/CommandLine.h"
#include "freespace/FreeSpaceShredder.h"
#include "platform/Paths.h"

namespace korvane::cli {

// The free-space cancel request is set from the watcher's thread while the fill reads it.
static_assert(std::atomic<bool>::is_always_lock_free);

ItemRun::ItemRun(CliSession& session, InterruptWatcher& interrupts)
    : session_(session), interrupts_(interrupts) {
    session_.progress().setBusyObserver([this] { atItemBoundary(); });
    session_.progress().setFillObserver([this](bool running) { onFill(running); });
    NotificationCenter& center = session_.notifications();
    freespaceObserver_ = ObserverRegistration(
        center, center.addObserver(kFreespaceNotification, [this](const Notification& n) {
            // Posted with the entry as the treatment of a volume begins, before anything is
            // made on it.
            if (!n.object) return;
            volumeEntries_.push_back(*n.object);
            atItemBoundary();
        }));
    interrupts_.setHandler([this](int signal, int count) { onInterrupt(signal, count); });
}

ItemRun::~ItemRun() {
    interrupts_.setHandler(nullptr);
    session_.progress().setBusyObserver(nullptr);
    session_.progress().setFillObserver(nullptr);
}

void ItemRun::onInterrupt(int signal, int count) {
    if (count > 1) {
        session_.err().line("korvane: stopped at once");
        InterruptWatcher::dieOf(signal);
    }
    stopRequested_ = true;
    bool cancelled = false;
    {
        std::lock_guard lock(fillMutex_);
        // Taken only while a fill runs; a fill that has just ended is not cancelled.
        if (session_.engine().requestFreeSpaceCancel()) fillCancelled_ = cancelled = true;
    }
    session_.err().line(cancelled
                            ? "korvane: cancelling the free-space fill; its files are being removed "
                              "(interrupt again to stop at once and leave them)"
                            : "korvane: stopping after the current item (interrupt again to stop at once)");
}

void ItemRun::onFill(bool running) {
    std::lock_guard lock(fillMutex_);
    // Interrupted between the volume's first step and its fill: the fill cancels at once.
    if (running && stopRequested_ && session_.engine().requestFreeSpaceCancel()) fillCancelled_ = true;
}

void ItemRun::atItemBoundary() {
    if (stopRequested_) stopHere();
}

void ItemRun::stopHere() {
    session_.progress().finish();
    if (list_) {
        for (const std::string& entry : *list_)
            session_.err().line("korvane: not shredded (interrupted): " + entry);
    }
    endAsTheWindowsQuit();
    std::fflush(nullptr);
    // The driver is in the middle of its loop on this very thread, between two items; nothing
    // of the next one has been touched, and nothing is left to finish or unwind.
    ::_exit(kExitNotDone);
}

void ItemRun::endAsTheWindowsQuit() {
    session_.notifications().post(kLoggerLogNotification, std::string(kQuitLogLine));
    session_.notifications().post(kLoggerCloseNotification);
}

bool ItemRun::treatedAsVolume(const std::string& entry) {
    const auto has = [this](const std::string& e) {
        return std::find(volumeEntries_.begin(), volumeEntries_.end(), e) != volumeEntries_.end();
    };
    return has(entry) || has(session_.volumes().directory().pathForDisk(entry));
}

int ItemRun::run(std::vector<std::string> list) {
    const std::vector<std::string> handed = list;
    list_ = &list;
    const RunReport report = session_.engine().shredDroppedFile(list);
    list_ = nullptr;
    session_.progress().finish();
    // The process ends here, and ends as the windows do when they quit: with the line and a
    // close, which write a log that the run left open (one that stopped at a busy free-space
    // fill) and are dropped otherwise.
    endAsTheWindowsQuit();

    bool done = list.empty();
    for (const EntryReport& entry : report.entries) {
        for (const ShredProblem& problem : entry.problems) {
            if (problem.what != kReserveNotOverwritten) continue;
            session_.err().line("korvane: " + problem.reason);
            done = false;
        }
    }
    {
        std::lock_guard lock(fillMutex_);
        if (fillCancelled_) done = false;
    }
    for (const AnsweredAlert& alert : session_.alerts().answered()) {
        // Every alert but a confirmation answered yes tells of something refused or failed.
        if (!(alert.title == "Confirm" && (alert.answer == "Yes" || alert.answer == "Yes to all")))
            done = false;
    }
    const std::size_t worked = handed.size() - list.size();
    for (std::size_t i = 0; i < handed.size(); ++i) {
        const std::string& entry = handed[i];
        if (i >= worked) {
            session_.err().line("korvane: not shredded (the run stopped before it): " + entry);
        } else if (!treatedAsVolume(entry) && existsNoFollow(entry)) {
            session_.err().line("korvane: not shredded: " + entry);
            done = false;
        }
    }
    return done ? kExitDone : kExitNotDone;
}

}  // namespace korvane::cli
