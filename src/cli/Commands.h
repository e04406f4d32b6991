// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The commands of korvane, one file each. Each answers with the process's exit status.

#include <string>

#include "cli/CommandLine.h"
#include "cli/InterruptWatcher.h"

namespace korvane::cli {

int runShred(const CommandLine& line, InterruptWatcher& interrupts);
int runFreespace(const CommandLine& line, InterruptWatcher& interrupts);
int runVolumes(const CommandLine& line);
int runSettings(const CommandLine& line);
int runLog(const CommandLine& line);
int runDisc(const CommandLine& line, InterruptWatcher& interrupts);
int runSchedule(const CommandLine& line);

// "korvane: <message>" and where to read more, on standard error; kExitUsage.
int usageError(const std::string& message, Command command);

// The project's version, "0.1.0".
const char* versionText();

}  // namespace korvane::cli
