// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One run of the engine's item driver from the command line: what an interrupt does to it, and
// what its outcome says and gives as the exit status.
//
// An interrupt never leaves an item half-shredded. During a free-space fill it cancels the fill
// as the windows' cancel button does (the fill files are removed); otherwise the item under way
// is finished. Either way the engine then stops before the next item and closes the log with
// the quit line, and korvane dies of the signal once it has said what was left (main). A second
// interrupt ends the process at once.

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cli/CliSession.h"
#include "cli/InterruptWatcher.h"
#include "platform/NotificationCenter.h"
#include "shred/RunReport.h"

namespace korvane::cli {

// One operand of a run as the command planned it.
struct PlannedEntry {
    std::string given;  // as the user named it (a relative path, a volume's name)
    std::string entry;  // what the engine is given: an absolute path, a free-space path
    // Why the operand was not handed to the engine (a path with nothing there); the rest of the
    // run goes on without it.
    std::optional<ShredProblem> missing = {};
    std::optional<std::int64_t> bytes = {};  // the files' data as found, or the free space to fill
    std::uint64_t files = 0;                 // the files in it (not its folders)
    int namesOutside = 0;                    // a single file's names outside what the user chose
    std::string mountPoint = {};             // the volume it lies on, for what that volume keeps
};

class ItemRun {
public:
    ItemRun(CliSession& session, InterruptWatcher& interrupts);
    ItemRun(const ItemRun&) = delete;
    ItemRun& operator=(const ItemRun&) = delete;
    ~ItemRun();

    // --verbose: each item as it begins and each line the engine logs, as it happens.
    void setVerbose(bool verbose) { verbose_ = verbose; }
    // A line at the end: how many entries were destroyed of how many, their bytes, the time
    // taken, and the failures.
    void setSummary(bool summary) { summary_ = summary; }
    // --json: each entry's outcome and the totals as JSON lines on standard output.
    void setJson(bool json) { json_ = json; }

    // Runs the driver over the planned entries that are there, on this thread, and says on
    // standard error what was not fully destroyed and why; kExitDone when every entry was
    // destroyed (a volume's free space shredded), kExitNotDone otherwise.
    int run(std::vector<PlannedEntry> plan);

private:
    void onInterrupt(int signal, int count);
    void onFill(bool running);
    void onItemBegins();
    // A second interrupt: what the item under way may have left, before the process ends.
    void sayWhatIsLeftHalfway();

    CliSession& session_;
    InterruptWatcher& interrupts_;
    bool verbose_ = false;
    bool summary_ = false;
    bool json_ = false;
    std::map<std::string, const PlannedEntry*> planned_;  // by engine entry, while run() runs
    ObserverRegistration logObserver_;
    std::mutex fillMutex_;
    bool stopRequested_ = false;  // under fillMutex_
    std::string fillEntry_;       // the volume whose fill runs (under fillMutex_)
    std::string cancelledFill_;   // a fill cut short: that volume was not done (under fillMutex_)
    // The driver's list while it runs, read on the run thread as an item begins.
    const std::vector<std::string>* list_ = nullptr;
    std::mutex currentMutex_;
    std::string current_;  // the entry under way
    // ... as the user named it, its files, and the run's files done as it began (under currentMutex_)
    std::string currentShown_;
    std::uint64_t currentFiles_ = 0;
    std::uint64_t filesDoneBefore_ = 0;
    ObserverRegistration freespaceObserver_;
};

}  // namespace korvane::cli
