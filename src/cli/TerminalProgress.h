// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The progress of a run on standard error, from the run's own figures: the item as the user
// named it, how far the whole run has come, its files and bytes, the speed and a time left for
// the whole run. On a terminal it is one status line redrawn in place, cut to fit without
// cutting a figure; otherwise one line as each item is done with (a log of a cron job wants no
// carriage returns).

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "cli/ProgressText.h"
#include "cli/TerminalOutput.h"
#include "run/EnginePorts.h"

namespace korvane::cli {

class TerminalProgress final : public EngineDisplay {
public:
    using Clock = std::chrono::steady_clock;

    explicit TerminalProgress(TerminalOutput& out, std::function<Clock::time_point()> now = Clock::now);

    void setFields(const DisplayFields& fields) override;
    void setActivity(const Activity& activity) override;
    void setYesToAll(bool) override {}
    void setCancelFreespaceEnabled(bool enabled) override;

    // Told when the run driver puts the display into its busy state, before it is shown: as it
    // begins to check an item against the protected folders and as it begins to shred its
    // names. Nothing of the item has been changed at either moment; the
    // overwriting of files never sets the busy state.
    void setBusyObserver(std::function<void()> observer) { busyObserver_ = std::move(observer); }
    // Told when a free-space fill starts (true) and ends (false): when the windows enable and
    // disable their cancel button.
    void setFillObserver(std::function<void(bool)> observer) { fillObserver_ = std::move(observer); }

    // Clears the status line at the end of a run; off a terminal, says the last item is done.
    void finish();

    // The item of the user's under way, as the user named it: the line names it so, never by
    // the random names its files have meanwhile. Off a terminal, the item before it is said to
    // be done.
    void setItem(std::string shown);
    // A volume's fill begins: `shown` names it as the user did.
    void setVolume(std::string shown);

    // The run's figures as last shown; safe from any thread (an interrupt tells them).
    ProgressFigures figures() const;

    // --quiet: nothing is shown. --verbose: every new label (each step of an item, each file
    // as it is overwritten, under the name it has then) is also written as a line of its own.
    void setQuiet(bool quiet) { quiet_ = quiet; }
    void setVerbose(bool verbose) { verbose_ = verbose; }

private:
    void show(bool labelChanged);
    // --progress=json (the output writes JSON lines): an object for every new step or item, and
    // for new figures at most a few times a second.
    void showJson(bool labelChanged);
    // Off a terminal: one line for the item that has just been done with.
    void sayItemDone();

    TerminalOutput& out_;
    std::function<Clock::time_point()> now_;
    std::function<void()> busyObserver_;
    std::function<void(bool)> fillObserver_;

    std::string label_;
    DisplayFields fields_;
    mutable std::mutex figuresMutex_;
    ProgressFigures figures_;  // a copy of fields_.figures, under figuresMutex_
    bool filling_ = false;
    TimeLeft rate_;      // of the bytes overwritten, for the speed
    std::string shown_;  // the item or volume under way as the user named it
    bool itemUnderWay_ = false;
    std::optional<Clock::time_point> lastShown_;
    std::string lastLine_;
    bool quiet_ = false;
    bool verbose_ = false;
    RunStep lastStep_ = RunStep::None;
    std::string lastJson_;
};

}  // namespace korvane::cli
