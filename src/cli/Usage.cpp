// SPDX-License-Identifier: GPL-3.0-or-later
#include <unistd.h>

#include "cli/Commands.h"
#include "cli/TerminalOutput.h"

namespace korvane::cli {

int usageError(const std::string& message, Command command) {
    // Writing through TerminalOutput masks control characters in the message.
    TerminalOutput err(STDERR_FILENO);
    err.line("korvane: " + message);
    const std::string_view name = commandName(command);
    // Points to the command's own help when the command is known, else to the general help.
    err.line(name.empty() ? "Try 'korvane --help'." : "Try 'korvane " + std::string(name) + " --help'.");
    return kExitUsage;
}

const char* versionText() { return KORVANE_VERSION; }

}  // namespace korvane::cli
