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
#include <string>
#include <vector>

#include "cli/CliSession.h"
#include "cli/InterruptWatcher.h"
#include "platform/NotificationCenter.h"

namespace korvane::cli {

class ItemRun {
public:
    ItemRun(CliSession& session, InterruptWatcher& interrupts);
    ItemRun(const ItemRun&) = delete;
    ItemRun& operator=(const ItemRun&) = delete;
    ~ItemRun();

    // Entries that are single files whose data has more names outside what the user chose.
    void setNamesOutside(std::map<std::string, int> namesOutside) { namesOutside_ = std::move(namesOutside); }
    // How the user named each entry, and the sizes the progress line shows for them.
    void setShownNames(std::map<std::string, std::string> shown) { shown_ = std::move(shown); }
    void setItemSizes(std::map<std::string, std::int64_t> sizes) { itemSizes_ = std::move(sizes); }
    // The bytes each entry will take to write, where the pass count tells them.
    void setExpectedBytes(std::map<std::string, std::int64_t> expected) { expected_ = std::move(expected); }
    // --verbose: each item as it begins and each line the engine logs, as it happens.
    void setVerbose(bool verbose) { verbose_ = verbose; }
    // A line at the end: how many entries were destroyed of how many, their bytes (entries
    // found in sizes), the time taken, and the failures.
    void setSummary(bool summary, std::map<std::string, std::int64_t> sizes = {}) {
        summary_ = summary;
        sizes_ = std::move(sizes);
    }

    // Runs the driver over list (at least one entry) on this thread and says on standard error
    // what was not fully destroyed and why; kExitDone when every entry was destroyed (a volume's
    // free space shredded), kExitNotDone otherwise.
    int run(std::vector<std::string> list);

private:
    void onInterrupt(int signal, int count);
    void onFill(bool running);
    void onItemBegins();
    // A second interrupt: what the item under way may have left, before the process ends.
    void sayWhatIsLeftHalfway();

    CliSession& session_;
    InterruptWatcher& interrupts_;
    std::map<std::string, int> namesOutside_;
    bool verbose_ = false;
    std::map<std::string, std::string> shown_;
    std::map<std::string, std::int64_t> itemSizes_;
    std::map<std::string, std::int64_t> expected_;
    bool summary_ = false;
    std::map<std::string, std::int64_t> sizes_;
    ObserverRegistration logObserver_;
    std::mutex fillMutex_;
    bool fillCancelled_ = false;  // a fill was cut short: that volume was not done
    bool stopRequested_ = false;  // under fillMutex_
    // The driver's list while it runs, read on the run thread as an item begins.
    const std::vector<std::string>* list_ = nullptr;
    std::mutex currentMutex_;
    std::string current_;  // the entry under way
    ObserverRegistration freespaceObserver_;
};

}  // namespace korvane::cli
