// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ItemRun.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

#include "cli/CommandLine.h"
#include "cli/ProgressText.h"
#include "cli/RunJson.h"
#include "cli/RunOutcome.h"
#include "cli/SettingsText.h"
#include "cli/ShellQuote.h"
#include "cli/TextEncoding.h"
#include "platform/Paths.h"
#include "run/RunDriver.h"

namespace korvane::cli {
namespace {

// Handed to describeRun as RunFacts::stillThere, so the outcome can test whether an entry is still
// on disk once the run is over.
bool stillThere(const std::string& entry) { return existsNoFollow(entry); }

// Matched only as the start of a name, so every entry beside the interrupted item whose name
// begins this way is reported as a holding folder.
constexpr const char* kHoldingFolderPrefix = "Korvane X Items (";

// Gives an empty list when the folder cannot be opened, so a vanished parent yields no holding
// folders rather than an error; the deleter closes the DIR on every return.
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

// The log's lines that state the settings, which --verbose states in words of its own.
constexpr std::string_view kSettingsLinePrefix = "Settings: ";
// A line starting so is dropped under --verbose; the "Settings: " line already gives way to
// runSettingsText, which states the whole run's settings.
constexpr std::string_view kStandardsLinePrefix = "Government Standards: ";

}  // namespace

// Every callback registered here captures this, which is why the destructor clears the interrupt
// handler and progress observers.
ItemRun::ItemRun(CliSession& session, InterruptWatcher& interrupts)
    : session_(session), interrupts_(interrupts) {
    session_.progress().setBusyObserver([this] { onItemBegins(); });
    session_.progress().setFillObserver([this](bool running) { onFill(running); });
    NotificationCenter& center = session_.notifications();
    freespaceObserver_ = ObserverRegistration(
        center, center.addObserver(kFreespaceNotification, [this](const Notification& n) {
            {
                std::lock_guard lock(fillMutex_);
                // Set under fillMutex_ because onInterrupt and onFill copy it into cancelledFill_;
                // a notification without an object empties it, so a cancel after that records an
                // empty volume.
                fillEntry_ = n.object.value_or("");
            }
            // A volume's treatment begins: no item of the user's is under way.
            if (!n.object) return;
            // The progress shows the volume as the user named it, found through planned_, else the
            // engine's entry.
            const auto planned = planned_.find(*n.object);
            session_.progress().setVolume(planned != planned_.end() ? planned->second->given : *n.object);
            std::lock_guard lock(currentMutex_);
            // Clearing current_ lets onItemBegins take the next entry afresh, even one equal to
            // the last, and makes an interrupt during the fill report no item under way;
            // sayWhatIsLeftHalfway then reports the fill folder instead.
            current_.clear();
            currentShown_.clear();
        }));
    interrupts_.setHandler([this](int signal, int count) { onInterrupt(signal, count); });
}

ItemRun::~ItemRun() {
    interrupts_.setHandler(nullptr);
    session_.progress().setBusyObserver(nullptr);
    session_.progress().setFillObserver(nullptr);
}

// A second or later interrupt reports what may be left and calls InterruptWatcher::dieOf; a first
// one asks the engine to stop after the item, then either cancels a running fill or says what is
// being finished.
void ItemRun::onInterrupt(int signal, int count) {
    if (count > 1) {
        session_.err().line("korvane: stopped at once");
        sayWhatIsLeftHalfway();
        InterruptWatcher::dieOf(signal);
    }
    session_.engine().requestStopAfterItem();
    bool cancelled = false;
    {
        // The flag and the cancel attempt share fillMutex_ with onFill: a fill already running is
        // cancelled here, and one that starts later finds stopRequested_ set and cancels itself.
        std::lock_guard lock(fillMutex_);
        stopRequested_ = true;
        // Taken only while a fill runs; a fill that has just ended is not cancelled.
        if (session_.engine().requestFreeSpaceCancel()) {
            cancelledFill_ = fillEntry_;
            cancelled = true;
        }
    }
    if (cancelled) {
        session_.err().line(
            "korvane: cancelling the free-space fill; its files are being removed (interrupt again to stop "
            "at "
            "once and leave them)");
        return;
    }
    std::string shown;
    std::uint64_t files = 0;
    std::uint64_t before = 0;
    {
        std::lock_guard lock(currentMutex_);
        shown = currentShown_;
        files = currentFiles_;
        before = filesDoneBefore_;
    }
    // Empty while no user item is under way, such as during a volume's first step, so there is
    // nothing to report as finishing.
    if (shown.empty()) {
        session_.err().line("korvane: stopping before the next item; interrupt again to stop now");
        return;
    }
    // A folder is finished whole (a half-renamed one would be worse): say how much of it is left.
    const std::uint64_t done = session_.progress().figures().filesDone - before;
    const std::string left = files > 1 ? " (" + std::to_string(files - std::min(done, files)) + " of " +
                                             std::to_string(files) + " files left)"
                                       : "";
    session_.err().line("korvane: finishing " + shellQuoted(shown) + left +
                        ", then stopping; interrupt again (Ctrl-C) to stop now");
}

void ItemRun::onFill(bool running) {
    std::lock_guard lock(fillMutex_);
    // Interrupted between the volume's first step and its fill: the fill cancels at once.
    if (running && stopRequested_ && session_.engine().requestFreeSpaceCancel()) cancelledFill_ = fillEntry_;
}

// Told twice per item, so comparing against current_ makes the progress update and the --verbose
// line happen once; current_ is written under the lock before anything slower runs.
void ItemRun::onItemBegins() {
    // Told on the run thread as the driver starts on its list's first entry (twice an item).
    if (!list_ || list_->empty()) return;
    const std::string entry = list_->front();
    {
        std::lock_guard lock(currentMutex_);
        if (current_ == entry) return;
        current_ = entry;
    }
    const auto planned = planned_.find(entry);
    const std::string shown = planned != planned_.end() ? planned->second->given : entry;
    {
        std::lock_guard lock(currentMutex_);
        currentShown_ = shown;
        currentFiles_ = planned != planned_.end() ? planned->second->files : 0;
        // Snapshot that onInterrupt subtracts from the run's current filesDone to count what is
        // left of this item.
        filesDoneBefore_ = session_.progress().figures().filesDone;
    }
    session_.progress().setItem(shown);
    if (verbose_) session_.err().line("korvane: shredding " + shellQuoted(entry));
}

// With no item under way, only the engine's free-space fill folder, if it has one, is named;
// otherwise the item and every holding folder in its parent are listed.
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

// planned_ holds pointers into plan, which lives only for this call; that is why it is cleared
// before returning. Missing operands are not handed to the engine but still get an outcome line
// below.
int ItemRun::run(std::vector<PlannedEntry> plan) {
    std::vector<std::string> list;
    RunFacts facts;
    for (const PlannedEntry& p : plan) {
        if (p.missing) continue;
        list.push_back(p.entry);
        planned_[p.entry] = &p;
        // Only nonzero counts go into facts, so describeRun sees no entry for an item with no
        // outside names.
        if (p.namesOutside > 0) facts.namesOutside[p.entry] = p.namesOutside;
    }
    const auto started = std::chrono::steady_clock::now();
    RunReport report;
    if (!list.empty()) {
        if (verbose_) {
            NotificationCenter& center = session_.notifications();
            // The observer lives only across shredDroppedFile and is reset right after, so no log
            // line is echoed once the run is over.
            logObserver_ = ObserverRegistration(
                center, center.addObserver(kLoggerLogNotification, [this](const Notification& n) {
                    if (!n.object) return;
                    // The log keeps its own lines for the settings; a person reads them so.
                    if (n.object->rfind(kSettingsLinePrefix, 0) == 0) {
                        session_.err().line("korvane: settings of this run: " +
                                            runSettingsText(*session_.preferences().preferences()));
                        return;
                    }
                    if (n.object->rfind(kStandardsLinePrefix, 0) == 0) return;
                    session_.err().line("korvane: " + visibleText(*n.object));
                }));
        }
        // list_ points at this local only while the driver runs; onItemBegins returns early when
        // it is null.
        list_ = &list;
        report = session_.engine().shredDroppedFile(list);
        list_ = nullptr;
        logObserver_ = ObserverRegistration();
        session_.progress().finish();
        // A run that stopped at a busy free-space fill leaves its log open: the windows close it
        // when they quit, and so does the process here. A log that is closed drops both.
        session_.notifications().post(kLoggerLogNotification, std::string(kQuitInterruptedShreddingLine));
        session_.notifications().post(kLoggerCloseNotification);
    }
    const auto took = std::chrono::steady_clock::now() - started;

    facts.interrupted = interrupts_.interrupted();
    facts.stillThere = stillThere;
    {
        // Read under fillMutex_ because the interrupt handler or onFill may have written it.
        std::lock_guard lock(fillMutex_);
        facts.cancelledFill = cancelledFill_;
    }
    const RunOutcome outcome = describeRun(report, facts);
    for (const std::string& line : outcome.lines) session_.err().line("korvane: " + line);
    for (const RunNotice& notice : outcome.notices) session_.err().line("korvane: " + notice.text);

    // The outcome of each operand, in the order given; an operand that was not there has none.
    TotalsJson totals;
    totals.entries = plan.size();
    totals.seconds = std::chrono::duration<double>(took).count();
    totals.interrupted = facts.interrupted;
    totals.notices = outcome.notices;
    bool everythingDestroyed = outcome.everythingDestroyed;
    std::vector<std::string> jsonLines;
    for (const PlannedEntry& p : plan) {
        // Starts as a "missing" outcome, which stands for missing operands and for any the outcome
        // does not mention.
        EntryJson e{p.given, p.entry, false, "missing", std::nullopt, 0, {}, {}};
        const EntryOutcome* found = nullptr;
        if (!p.missing) {
            // If several outcomes share the entry, the last one wins.
            for (const EntryOutcome& o : outcome.entries)
                if (o.entry == p.entry) found = &o;
        }
        if (p.missing) e.problems.push_back(*p.missing);
        // An operand inside another operand's folder went with it, and shares its outcome.
        const EntryOutcome* holder = nullptr;
        // The search runs only for an operand that is neither missing nor found; the continue
        // leaves holder null otherwise.
        for (const NestedEntry& n : report.nestedEntries) {
            if (found || p.missing || n.entry != p.entry) continue;
            for (const EntryOutcome& o : outcome.entries)
                if (o.entry == n.holder) holder = &o;
        }
        if (holder) {
            e.result = resultName(holder->result);
            e.bytes = p.bytes;
            // Counted as destroyed, but not added to totals.bytes, and without a bytesOverwritten
            // of its own, so the holder's bytes are not counted twice.
            if (holder->result == EntryResult::Destroyed) ++totals.destroyed;  // its bytes are the holder's
            for (const RunNotice& n : outcome.notices)
                if (n.kind == "inside-another-item" && n.text.rfind(shellQuoted(p.entry) + " ", 0) == 0)
                    e.notices.push_back(n);
        } else if (found) {
            e.volume = found->volume;
            e.result = resultName(found->result);
            e.bytes = p.bytes;
            e.bytesOverwritten = bytesOverwrittenFor(p.bytes, found->result);
            e.problems = found->problems;
            if (found->result == EntryResult::Destroyed) {
                ++totals.destroyed;
                totals.bytes += p.bytes.value_or(0);
            }
            // What the entry's volume keeps of it, where anything of it was destroyed.
            if (found->result == EntryResult::Destroyed || found->result == EntryResult::Incomplete) {
                for (const RunNotice& n : outcome.notices)
                    if (!p.mountPoint.empty() && n.mountPoint == p.mountPoint) e.notices.push_back(n);
            }
        } else {
            // Reached by missing operands too, so a single operand that was not there makes the
            // run not complete and the exit kExitNotDone.
            everythingDestroyed = false;
        }
        totals.bytesOverwritten += e.bytesOverwritten.value_or(0);
        if (json_) jsonLines.push_back(entryJson(e));
    }
    totals.complete = everythingDestroyed;
    if (session_.err().jsonLines()) {
        const int signal = interrupts_.firstSignal();
        // An interrupted run reports 128 plus the first signal, e.g. 130 for SIGINT (2); the value
        // returned by run() does not include it.
        session_.err().jsonLine(endJson(totals, signal != 0           ? 128 + signal
                                                : everythingDestroyed ? kExitDone
                                                                      : kExitNotDone));
    }
    if (json_) {
        jsonLines.push_back(totalsJson(totals));
        // The JSON lines go out only after every entry is known, with the totals last, then stdout
        // is flushed.
        for (const std::string& line : jsonLines) std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }
    if (summary_) {
        // Missing operands count as failures as well: with 3 operands, one missing and two
        // destroyed, the line reads "2 of 3 items destroyed ... , 1 not".
        const std::size_t failed = plan.size() - totals.destroyed;
        session_.err().line("korvane: " + std::to_string(totals.destroyed) + " of " +
                            std::to_string(plan.size()) + (plan.size() == 1 ? " item" : " items") +
                            " destroyed" +
                            (totals.bytes > 0 ? " (" + sizeText(totals.bytes) + ")" : std::string()) +
                            " in " + durationText(std::chrono::duration_cast<std::chrono::seconds>(took)) +
                            (failed > 0 ? ", " + std::to_string(failed) + " not" : std::string()));
    }
    // Its pointers point into plan, which is destroyed on return.
    planned_.clear();
    return everythingDestroyed ? kExitDone : kExitNotDone;
}

}  // namespace korvane::cli
