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
