// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The progress area of the windows, on standard error: the current name, the percentage, the
// bytes done and the total, and a time left. On a terminal it is one status line redrawn in
// place; otherwise a plain line now and then (a log of a cron job wants no carriage returns).

#include <chrono>
#include <functional>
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

    // Clears the status line at the end of a run.
    void finish();

    // The item of the user's under way, as the user named it, and its size: the line shows it
    // instead of the engine's labels (the random names of its files), with the bytes written
    // for it. clearItem() goes back to the engine's labels (a free-space fill).
    // expected: the bytes the item will take to write, where they can be told (a time left).
    void setItem(std::string shown, std::optional<std::int64_t> size,
                 std::optional<std::int64_t> expected = std::nullopt);
    void clearItem();
    // A volume's fill begins: the engine's labels name it; `shown` names it as the user did.
    void setVolume(std::string shown);
    // What the run's done counter will reach for all its items, where it can be told: the run's
    // share done, for --progress=json.
    void setRunExpected(std::optional<std::int64_t> expected) { runExpected_ = expected; }

    // --quiet: nothing is shown. --verbose: every new label (each step of an item, each file
    // as it is overwritten, under the name it has then) is also written as a line of its own.
    void setQuiet(bool quiet) { quiet_ = quiet; }
    void setVerbose(bool verbose) { verbose_ = verbose; }

private:
    void show(bool labelChanged);
    // --progress=json (the output writes JSON lines): an object for every new step or item, and
    // for new figures at most a few times a second.
    void showJson(bool labelChanged);
    std::string phase() const;

    TerminalOutput& out_;
    std::function<Clock::time_point()> now_;
    std::function<void()> busyObserver_;
    std::function<void(bool)> fillObserver_;

    std::string label_;
    Activity::Kind activity_ = Activity::Kind::None;  // what label_ says, for the JSON phase
    DisplayFields fields_;
    bool filling_ = false;
    TimeLeft timeLeft_;
    std::optional<std::string> item_;
    std::optional<std::int64_t> itemSize_;
    std::optional<std::int64_t> itemExpected_;
    std::int64_t runDone_ = 0;    // the run's done counter as last reported
    std::int64_t itemStart_ = 0;  // ... as the item began
    TimeLeft itemRate_;
    std::optional<Clock::time_point> lastShown_;
    std::string lastLine_;
    bool quiet_ = false;
    bool verbose_ = false;
    std::string shown_;  // the item or volume under way as the user named it
    std::optional<std::int64_t> runExpected_;
    std::string lastPhase_;
    std::string lastJson_;
};

}  // namespace korvane::cli
