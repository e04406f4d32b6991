// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// korvane disc over any recorder: the drive chosen from the list or --drive, the question,
// the steps on standard error, and the exit status. runDisc() gives it libburn's recorder.

#include "cli/CommandLine.h"
#include "cli/InterruptWatcher.h"
#include "cli/TerminalOutput.h"
#include "disc/DiscRecorder.h"
#include "settings/Preferences.h"

namespace korvane::cli {

// interrupts: nullptr when none are watched.
int runDiscFlow(const CommandLine& line, DiscRecorder& recorder, const Preferences& prefs,
                TerminalOutput& err, InterruptWatcher* interrupts = nullptr);

}  // namespace korvane::cli
