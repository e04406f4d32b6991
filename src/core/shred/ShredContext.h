// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the shredding mechanisms need from the engine that runs them. The mechanisms below
// (the fork writer, the name shredder, the free-space fill, the journal's turn) never see the
// engine object: the engine provides this port, and a run hands it to each mechanism together
// with the run's own working state (RunState). Methods are called from the run's worker thread.

#include <chrono>
#include <string>

#include "platform/ProcessRandom.h"
#include "platform/Result.h"
#include "settings/Preferences.h"
#include "shred/Activity.h"
#include "shred/FreeSpaceSlot.h"
#include "shred/Progress.h"
#include "shred/Question.h"
#include "shred/RunState.h"
#include "volumes/JournalFacts.h"

namespace korvane {

class ShredContext {
public:
    virtual ~ShredContext() = default;

    virtual const Preferences& preferences() const = 0;
    virtual ProcessRandom& random() const = 0;

    // Asks the person at the front end and waits for the answer. When the front end is going
    // away the question is not shown and the answer is the question's default.
    virtual Answer ask(RunState& run, const Question& question) = 0;
    // One line of the activity log.
    virtual void log(std::string line) = 0;

    // The progress area: what the run is doing is shown without waiting; a progress record is
    // handed over and the worker waits until the display has taken it.
    virtual void showActivity(Activity activity) = 0;
    virtual void showProgress(const ProgressRecord& record) = 0;
    // Whether the free-space cancel button can be pressed.
    virtual void showCancelEnabled(bool enabled) = 0;

    // The display title of a volume entry for messages: its menu title, else the entry itself.
    virtual std::string volumeTitle(const std::string& entry) = 0;
    // The journal of the file system that holds a path.
    virtual Result<JournalFacts> journalOf(const std::string& path) const = 0;
    // How long overwriting a journal may take at the end of a run of items.
    virtual std::chrono::nanoseconds journalBudget() const = 0;
    // Whether this process may write the blocks a file system keeps for its administrator.
    virtual bool mayUseReservedBlocks() const = 0;
    // The engine's one free-space job at a time.
    virtual FreeSpaceSlot& freeSpace() = 0;

    // Inside Flatpak or Snap, names are shredded in place instead of in a holding folder.
    virtual bool appIsSandboxed() const = 0;
    // The pause an error hook takes before looking again.
    virtual void pause(std::chrono::milliseconds d) const = 0;
};

}  // namespace korvane
