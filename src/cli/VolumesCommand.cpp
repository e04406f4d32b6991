// SPDX-License-Identifier: GPL-3.0-or-later
// korvane volumes: the volumes offered for free-space shredding, as the windows' volume menu
// offers them, with the facts that decide what shredding their free space does.

#include <cstdio>
#include <string>
#include <vector>

#include "cli/CliVolumeDirectory.h"
#include "cli/Commands.h"
#include "cli/JsonText.h"
#include "cli/ShellQuote.h"
#include "cli/TerminalOutput.h"
#include "volumes/FreeBytes.h"
#include "volumes/SolidStateDisk.h"

namespace korvane::cli {
namespace {

// Columns taken by UTF-8 text, one per character.
std::size_t columnsOf(const std::string& text) {
    std::size_t n = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

void printTable(std::vector<std::vector<std::string>> rows) {
    std::vector<std::size_t> widths;
    for (auto& row : rows) {
        widths.resize(std::max(widths.size(), row.size()));
        for (std::size_t i = 0; i < row.size(); ++i) {
            row[i] = terminalSafe(row[i], false);
            widths[i] = std::max(widths[i], columnsOf(row[i]));
        }
    }
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            if (i + 1 < row.size()) line += std::string(widths[i] - columnsOf(row[i]) + 2, ' ');
        }
        std::printf("%s\n", line.c_str());
    }
}

struct VolumeFacts {
    const OfferedVolume& volume;
    std::int64_t freeBytes;
    bool solidState;
};

void printJson(const std::vector<VolumeFacts>& volumes) {
    std::string out = "[";
    for (std::size_t i = 0; i < volumes.size(); ++i) {
        const VolumeFacts& v = volumes[i];
        out += std::string(i == 0 ? "\n" : ",\n") + "  {\"name\": " + jsonString(v.volume.title) +
               ", \"mountPoint\": " + jsonString(v.volume.volume.mountPoint) +
               ", \"freeSpacePath\": " + jsonString(v.volume.freespacePath) +
               ", \"type\": " + jsonString(v.volume.volume.fileSystemType) +
               ", \"freeBytes\": " + std::to_string(v.freeBytes) +
               ", \"removable\": " + (v.volume.volume.removable ? "true" : "false") +
               ", \"solidState\": " + (v.solidState ? "true" : "false") + "}";
    }
    out += volumes.empty() ? "]\n" : "\n]\n";
    std::fputs(out.c_str(), stdout);
}

}  // namespace

int runVolumes(const CommandLine& line) {
    CliVolumeDirectory volumes(systemVolumeLister());
    // The console lines of the solid-state test are no news here: the column says it.
    const ConsoleSink quiet = [](const std::string&) {};
    const std::vector<OfferedVolume> offered = volumes.volumes();
    std::vector<VolumeFacts> facts;
    for (const OfferedVolume& v : offered) {
        facts.push_back({v, freeBytesAt(v.freespacePath),
                         pathIsOnSolidStateDisk(v.volume.mountPoint.c_str(), SystemRoots{}, quiet)});
    }
    if (line.json) {
        printJson(facts);
        return kExitDone;
    }
    std::vector<std::vector<std::string>> rows{
        {"NAME", "MOUNT POINT", "FREE-SPACE PATH", "TYPE", "FREE BYTES", "REMOVABLE", "SOLID STATE"}};
    for (const VolumeFacts& v : facts) {
        // Names as the shell quotes them: a label or mount point with a blank or an escape
        // sequence stays one cell, and cannot drive the terminal.
        rows.push_back({shellQuoted(v.volume.title), shellQuoted(v.volume.volume.mountPoint),
                        shellQuoted(v.volume.freespacePath), shellQuoted(v.volume.volume.fileSystemType),
                        std::to_string(v.freeBytes), v.volume.volume.removable ? "yes" : "no",
                        v.solidState ? "yes" : "no"});
    }
    printTable(rows);
    return kExitDone;
}

}  // namespace korvane::cli
