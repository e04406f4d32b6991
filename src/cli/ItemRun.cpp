// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ItemRun.h"

#include <dirent.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "cli/CommandLine.h"
#include "cli/ProgressText.h"
#include "cli/RunOutcome.h"
#include "cli/ShellQuote.h"
#include "platform/Paths.h"
#include "run/RunDriver.h"

namespace korvane::cli {
namespace {

bool stillThere(const std::string& entry) { return existsNoFollow(entry); }

constexpr const char* kHoldingFolderPrefix = "Korvane X Items (";

std::vector<std::string> folderEntries(const std::string& folder) {
    std::vector<std::string> names;
    struct CloseDir {
        void operator()(DIR* d) const { ::closedir(d); }
    };
    std::unique_ptr<DIR, CloseDir> dir(::opendir(folder.c_str()));
    if (!dir) return names;
    while (const dirent* e = ::readdir(dir.get())) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    return names;
}

// Where a file system keeps what the run shredded, out of its reach (not counted against the run:
// the items themselves were destroyed).
std::string keptLine(const KeptMetadata& kept) {
    const std::string volume = shellQuoted(kept.mountPoint);
    switch (kept.where) {
        case KeptIn::FreeSpace:
            return "names of shredded items may remain in the free space of " + volume +
                   " until it is shredded (korvane freespace " + volume + ")";
        case KeptIn::FreedInodes:
            return "attribute values of shredded items may remain in the freed inodes of " + volume +
                   ", which shredding its free space does not reach";
        case KeptIn::Metadata:
            return volume +
                   ": btrfs keeps names, attribute values and small files' contents inside its metadata; the "
                   "free-space shredding cannot reach them";
        case KeptIn::DeletedEntries:
            return "names of shredded items may remain in deleted entries of the folders on " + volume;
    }
    return {};
}

}  // namespace

ItemRun::ItemRun(CliSession& session, InterruptWatcher& interrupts)
    : session_(session), interrupts_(interrupts) {
    session_.progress().setBusyObserver([this] { onItemBegins(); });
    session_.progress().setFillObserver([this](bool running) { onFill(running); });
    NotificationCenter& center = session_.notifications();
    freespaceObserver_ = ObserverRegistration(
        center, center.addObserver(kFreespaceNotification, [this](const Notification& n) {
            // A volume's treatment begins: no item of the user's is under way.
            if (!n.object) return;
            session_.progress().clearItem();
            std::lock_guard lock(currentMutex_);
            current_.clear();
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
        sayWhatIsLeftHalfway();
        InterruptWatcher::dieOf(signal);
    }
    session_.engine().requestStopAfterItem();
    bool cancelled = false;
    {
        std::lock_guard lock(fillMutex_);
        stopRequested_ = true;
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

void ItemRun::onItemBegins() {
    // Told on the run thread as the driver starts on its list's first entry (twice an item).
    if (!list_ || list_->empty()) return;
    const std::string entry = list_->front();
    {
        std::lock_guard lock(currentMutex_);
        if (current_ == entry) return;
        current_ = entry;
    }
    const auto shown = shown_.find(entry);
    const auto size = itemSizes_.find(entry);
    const auto expected = expected_.find(entry);
    session_.progress().setItem(
        shown != shown_.end() ? shown->second : entry,
        size != itemSizes_.end() ? std::optional<std::int64_t>(size->second) : std::nullopt,
        expected != expected_.end() ? std::optional<std::int64_t>(expected->second) : std::nullopt);
    if (verbose_) session_.err().line("korvane: shredding " + shellQuoted(list_->front()));
}

void ItemRun::sayWhatIsLeftHalfway() {
    std::string item;
    {
        std::lock_guard lock(currentMutex_);
        item = current_;
    }
    if (item.empty()) {
        if (const auto fill = session_.engine().freeSpaceFile())
            session_.err().line("korvane: the free-space fill folder is left: " + shellQuoted(*fill));
        return;
    }
    session_.err().line("korvane: " + shellQuoted(item) + " may be left partly overwritten");
    // The item may lie in a holding folder beside where it was, under its name or a random one.
    const std::string parent = parentPath(item);
    std::vector<std::string> holding;
    for (const std::string& name : folderEntries(parent))
        if (name.rfind(kHoldingFolderPrefix, 0) == 0) holding.push_back(appendPath(parent, name));
    for (const std::string& folder : holding)
        session_.err().line("korvane: a holding folder is left: " + shellQuoted(folder));
}

int ItemRun::run(std::vector<std::string> list) {
    if (verbose_) {
        NotificationCenter& center = session_.notifications();
        logObserver_ = ObserverRegistration(
            center, center.addObserver(kLoggerLogNotification, [this](const Notification& n) {
                if (n.object) session_.err().line("korvane: " + *n.object);
            }));
    }
    const auto started = std::chrono::steady_clock::now();
    list_ = &list;
    const RunReport report = session_.engine().shredDroppedFile(list);
    list_ = nullptr;
    logObserver_ = ObserverRegistration();
    session_.progress().finish();
    // A run that stopped at a busy free-space fill leaves its log open: the windows close it
    // when they quit, and so does the process here. A log that is closed drops both.
    session_.notifications().post(kLoggerLogNotification, std::string(kQuitInterruptedShreddingLine));
    session_.notifications().post(kLoggerCloseNotification);

    RunFacts facts;
    facts.interrupted = interrupts_.interrupted();
    facts.namesOutside = namesOutside_;
    facts.stillThere = stillThere;
    const RunOutcome outcome = describeRun(report, facts);
    for (const std::string& line : outcome.lines) session_.err().line("korvane: " + line);
    // Not counted against the run: the items themselves were destroyed.
    for (const std::string& mountPoint : report.namesInJournal) {
        session_.err().line(
            "korvane: names of shredded items may remain in the journal of " + shellQuoted(mountPoint) +
            " until its free space is shredded (korvane freespace " + shellQuoted(mountPoint) + ")");
    }
    for (const KeptMetadata& kept : report.keptMetadata) session_.err().line("korvane: " + keptLine(kept));

    bool done = outcome.everythingDestroyed;
    {
        std::lock_guard lock(fillMutex_);
        if (fillCancelled_) {
            session_.err().line(
                "korvane: free-space shredding was cancelled: the free space was not all overwritten");
            done = false;
        }
    }
    if (summary_) {
        std::size_t destroyed = 0;
        std::int64_t bytes = 0;
        for (const EntryReport& e : report.entries) {
            if (e.result != EntryResult::Destroyed) continue;
            ++destroyed;
            if (const auto size = sizes_.find(e.entry); size != sizes_.end()) bytes += size->second;
        }
        const auto took =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
        const std::size_t failed = report.entries.size() - destroyed;
        session_.err().line(
            "korvane: " + std::to_string(destroyed) + " of " + std::to_string(report.entries.size()) +
            (report.entries.size() == 1 ? " item" : " items") + " destroyed" +
            (bytes > 0 ? " (" + sizeText(bytes) + ")" : std::string()) + " in " + durationText(took) +
            (failed > 0 ? ", " + std::to_string(failed) + " not" : std::string()));
    }
    return done ? kExitDone : kExitNotDone;
}

}  // namespace korvane::cli
