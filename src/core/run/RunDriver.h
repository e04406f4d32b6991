// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The run driver (older name: RunDriver).
//
// One run over a list of items: volumes go to free-space shredding (VolumeStep);
// files and folders are checked against protected folders, confirmed as the settings ask,
// stripped of their names and removed through the overwriting hook; the journals that hold the
// run's old names get their turn at the end. The log is opened and closed around the run.

#include <string>
#include <vector>

#include "run/ShreddingEngine.h"
#include "shred/RunState.h"

namespace korvane {

// The line a run that stops on request ends its log with, as the windows end theirs when they quit.
inline constexpr const char* kQuitInterruptedShreddingLine = "File->Quit interrupted shredding";

class RunDriver {
public:
    RunDriver(ShreddingEngine& engine, RunState& run) : engine_(engine), run_(run) {}
    void run(std::vector<std::string>& list);

private:
    enum class Outcome { Next, StopRun };
    // An entry of the list as the run takes it: a volume (by its free-space path) or an item.
    struct Classified {
        std::string item;
        bool volume = false;
    };
    Classified classify(const std::string& entry);
    // Measures the list's items for the run's figures.
    void planProgress(const std::vector<std::string>& list);
    Outcome shredItem(const std::string& item);
    // The protected-folder refusal for item, if any: alert, log line, log closed.
    bool refusedAsProtected(const std::string& item);
    void endOfList(std::vector<std::string>& list);
    // The front end asked to stop: the entries not begun stay in the list.
    void stopBefore(const std::vector<std::string>& list);

    ShreddingEngine& engine_;
    RunState& run_;
    std::vector<std::string> localVolumes_;
    std::vector<std::string> removableMedia_;
};

}  // namespace korvane
