// SPDX-License-Identifier: GPL-3.0-or-later
// korvane: the command-line front end of Korvane X.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/HelpText.h"
#include "cli/InterruptWatcher.h"
#include "cli/Leftovers.h"
#include "cli/TerminalOutput.h"
#include "cli/TextEncoding.h"

namespace {

using namespace korvane::cli;

int dispatch(const CommandLine& line) {
    if (line.help) {
        std::fputs(helpText(line.command).c_str(), stdout);
        return kExitDone;
    }
    if (line.version) {
        std::printf("korvane %s\n", versionText());
        return kExitDone;
    }
    attendToLeftovers(line);
    switch (line.command) {
        case Command::Shred:
        case Command::Freespace: {
            // A reader of standard error that went away (korvane shred ... 2>&1 | head) must not
            // end a run in the middle of an item: writes to it fail quietly instead.
            std::signal(SIGPIPE, SIG_IGN);
            // First, before any other thread exists: the signals must be blocked in all of them.
            InterruptWatcher interrupts;
            const int status =
                line.command == Command::Shred ? runShred(line, interrupts) : runFreespace(line, interrupts);
            // Everything is finished and said: now die of the signal, so that a shell loop or
            // a script that runs korvane stops as it would for any other program.
            if (const int signal = interrupts.firstSignal()) {
                std::fflush(nullptr);
                InterruptWatcher::dieOf(signal);
            }
            return status;
        }
        case Command::Volumes:
            return runVolumes(line);
        case Command::Settings:
            return runSettings(line);
        case Command::Log:
            return runLog(line);
        case Command::Disc: {
            std::signal(SIGPIPE, SIG_IGN);
            InterruptWatcher interrupts;  // before libburn starts its threads
            return runDisc(line, interrupts);
        }
        case Command::Schedule:
            return runSchedule(line);
        case Command::None:
            break;
    }
    return usageError("no command given", Command::None);
}

// What coreutils' close_stdout does: output that did not arrive (a full disk, a closed
// standard output) is an error, not a success.
int closeStandardOutput(int status) {
    const bool failed = std::ferror(stdout) != 0;
    const int flushed = std::fflush(stdout);
    const int err = errno;
    if (failed || flushed != 0) {
        TerminalOutput(STDERR_FILENO)
            .line(std::string("korvane: write error") +
                  (flushed != 0 || err != 0 ? std::string(": ") + std::strerror(err) : ""));
        return status == kExitDone ? kExitNotDone : status;
    }
    return status;
}

}  // namespace

int main(int argc, char* argv[]) {
    // Before any thread starts: what korvane writes takes the locale's character set.
    detectOutputEncoding();
    const std::vector<std::string> args(argv + 1, argv + argc);
    auto parsed = parseCommandLine(args);
    if (!parsed)
        return usageError(parsed.error().message, args.empty() ? Command::None : commandNamed(args.front()));
    return closeStandardOutput(dispatch(parsed.value()));
}
