// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Leftovers.h"

#include <cstdio>
#include <string>

#include "cli/ShellQuote.h"
#include "volumes/FreeBytes.h"
#include "volumes/LeftoverFills.h"
#include "volumes/OfferedVolumes.h"

namespace korvane::cli {

bool shredsFreeSpaceNow(const CommandLine& line) {
    if (line.help || line.version) return false;
    if (line.command == Command::Freespace) return !line.dryRun;
    // "schedule run" with its options (the packaged timer runs "schedule run --if-due --quiet").
    return line.command == Command::Schedule && !line.operands.empty() && line.operands.front() == "run";
}

void attendToLeftovers(const CommandLine& line) {
    const auto volumes = offeredVolumes(SystemWorkspace());
    // A fill killed outright may have left a volume's reserve lowered: whatever the command, put
    // back first (a setting of the file system, not the user's data).
    for (const std::string& restored : restoreLeftoverReserves(volumes))
        std::fprintf(stderr, "korvane: %s\n", restored.c_str());
    if (shredsFreeSpaceNow(line)) {
        // Fill files that a killed or crashed fill left behind would keep the volume full.
        for (const LeftoverFill& leftover : removeLeftoverFills(volumes))
            std::fprintf(stderr, "korvane: %s\n", leftoverFillLine(leftover).c_str());
        return;
    }
    for (const LeftoverFill& leftover : findLeftoverFills(volumes)) {
        const std::string volume = shellQuoted(leftover.mountPoint);
        const std::string text = "korvane: an interrupted free-space fill left " +
                                 byteCountText(leftover.bytes) + " of fill files in " +
                                 shellQuoted(leftover.folder) + "; `korvane freespace " + volume +
                                 "` gives the space back as it shreds the free space of " + volume;
        std::fprintf(stderr, "%s\n", text.c_str());
    }
}

}  // namespace korvane::cli
