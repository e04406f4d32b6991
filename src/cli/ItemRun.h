#pragma once
// One run of the engine's item driver from the command line: what an interrupt does to it, and
// the exit status its outcome gives.
//
// An interrupt never leaves an item half-shredded. During a free-space fill it cancels the fill
// as the windows' cancel button does (the fill files are removed); otherwise the item under way
// is finished. Either way the run then stops before the next item is touched, the log is closed
// as the windows close it when they quit, and the exit status is 1. A second interrupt ends the
// process at once.

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "cli/CliSession.h"
#include "cli/InterruptWatcher.h"
#include "platform/NotificationCenter.h"

namespace korvane::cli {

inline constexpr const char* kQuitLogLine = "File->Quit interrupted shredding";

class ItemRun {
public:
    ItemRun(CliSession& session, InterruptWatcher& interrupts);
    ItemRun(const ItemRun&) = delete;
    ItemRun& operator=(const ItemRun&) = delete;
    ~ItemRun();

    // Runs the driver over list (at least one entry) on this thread; kExitDone when every item
    // was shredded, kExitNotDone when any was refused, declined, failed, or left undone by an
    // interrupt (a cancelled fill included). An interrupt during the last item, which is then
    // finished, leaves nothing undone.
    int run(std::vector<std::string> list);

private:
    void onInterrupt(int signal, int count);
    void onFill(bool running);
    // The run thread, between items: stops there if asked to.
    void atItemBoundary();
    [[noreturn]] void stopHere();
    // The windows' last steps when they quit: the quit line, then the log is closed.
    void endAsTheWindowsQuit();
    bool treatedAsVolume(const std::string& entry);

    CliSession& session_;
    InterruptWatcher& interrupts_;
    std::atomic<bool> stopRequested_{false};
    std::mutex fillMutex_;
    bool fillCancelled_ = false;  // a fill was cut short: that volume was not done
    // The driver's list while it runs; read only on the run thread, at a boundary, when the
    // driver is not touching it.
    const std::vector<std::string>* list_ = nullptr;
    std::vector<std::string> volumeEntries_;  // entries that took the free-space branch
    ObserverRegistration freespaceObserver_;
};

}  // namespace korvane::cli
