// korvane: the command-line front end of Korvane X.

#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/HelpText.h"
#include "cli/InterruptWatcher.h"
#include "freespace/LeftoverFills.h"
#include "freespace/OfferedVolumes.h"

int main(int argc, char* argv[]) {
    using namespace korvane::cli;
    const std::vector<std::string> args(argv + 1, argv + argc);
    auto parsed = parseCommandLine(args);
    if (!parsed)
        return usageError(parsed.error().message, args.empty() ? Command::None : commandNamed(args.front()));
    const CommandLine& line = parsed.value();
    if (line.help) {
        std::fputs(helpText(line.command).c_str(), stdout);
        return kExitDone;
    }
    if (line.version) {
        std::printf("korvane %s\n", versionText());
        return kExitDone;
    }
    // Fill files that a killed or crashed fill left behind would keep the volume full.
    for (const korvane::LeftoverFill& leftover : korvane::removeLeftoverFills(korvane::offeredVolumes(korvane::SystemWorkspace())))
        std::fprintf(stderr, "korvane: %s\n", korvane::leftoverFillLine(leftover).c_str());
    switch (line.command) {
        case Command::Shred:
        case Command::Freespace: {
            // A reader of standard error that went away (korvane shred ... 2>&1 | head) must not
            // end a run in the middle of an item: writes to it fail quietly instead.
            std::signal(SIGPIPE, SIG_IGN);
            // First, before any other thread exists: the signals must be blocked in all of them.
            InterruptWatcher interrupts;
            return line.command == Command::Shred ? runShred(line, interrupts)
                                                  : runFreespace(line, interrupts);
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
        case Command::None:
            break;
    }
    return usageError("no command given", Command::None);
}
