// SPDX-License-Identifier: GPL-3.0-or-later
// korvane shred PATH...: one run of the item driver over the paths, in order.

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "cli/CliSession.h"
#include "cli/Commands.h"
#include "cli/ItemPaths.h"
#include "cli/ItemRun.h"
#include "cli/ItemSizes.h"
#include "cli/RunSettings.h"
#include "cli/ShellQuote.h"
#include "platform/Paths.h"
#include "volumes/CopyOnWrite.h"

namespace korvane::cli {
namespace {

// Why an operand is refused before anything is touched, or "" when it may be shredded.
// Like rm: "." and ".." name a folder by another name (the one the user stands in, or its
// parent), and "/" is everything.
std::string refusalOf(const std::string& operand) {
    const std::string path = standardizedPath(operand);
    if (path == "/") return "refusing to shred '" + operand + "': it is the root folder";
    const std::string name = lastPathComponent(path);
    if (name == "." || name == "..")
        return "refusing to shred '" + operand +
               "': a path ending in '.' or '..' is not shredded; name the folder itself";
    return {};
}

std::string volumeRefusal(const std::string& operand) {
    return "'" + operand + "' is a volume: `korvane freespace " + operand +
           "` shreds its free space; its contents are not shredded as an item";
}

// How many names the file's data has outside the chosen items: its link count less the names
// among the operands (a file given by two of its names loses its data with the last of them).
using Stat = struct stat;

std::map<std::string, int> namesOutside(const std::vector<std::string>& items) {
    std::map<std::string, int> outside;
    std::vector<struct stat> stats;
    for (const std::string& item : items) stats.push_back(statNoFollow(item).value_or(Stat{}));
    for (std::size_t i = 0; i < items.size(); ++i) {
        const struct stat& st = stats[i];
        if (!S_ISREG(st.st_mode) || st.st_nlink <= 1) continue;
        int inside = 0;
        for (const struct stat& other : stats)
            if (other.st_dev == st.st_dev && other.st_ino == st.st_ino && S_ISREG(other.st_mode)) ++inside;
        const int more = static_cast<int>(st.st_nlink) - inside;
        if (more > 0) outside[items[i]] = more;
    }
    return outside;
}

}  // namespace

int runShred(const CommandLine& line, InterruptWatcher& interrupts) {
    CliSession session(runSessionOptions(line.yes, line.quiet, line.verbose, interrupts.wakeFd()));
    if (const Status set = applyRunSettings(line.sets, line.passes, session.preferences()); !set)
        return usageError(set.error().message, Command::Shred);

    // Every operand is checked before anything is touched: a command line that is partly wrong
    // may not be what its writer thinks it is, and a shredder must not guess.
    const std::string cwd = workingFolder();
    std::vector<std::string> list;
    std::map<std::string, std::string> shown;  // each item as the user named it
    for (const std::string& operand : line.operands) {
        if (const std::string refusal = refusalOf(operand); !refusal.empty())
            return usageError(refusal, Command::Shred);
        // The windows take "/Network" for a volume whatever it is; so does the engine.
        if (standardizedPath(operand) == "/Network")
            return usageError(volumeRefusal(operand), Command::Shred);
        const auto path = absoluteItemPath(operand, cwd);
        int missing = ENOENT;
        const bool exists = path && existsNoFollow(*path);
        if (path && !exists) missing = errno;
        CliVolumeDirectory& volumes = session.volumes();
        if (!exists) {
            // A volume's display name, as the windows' volume menu names it: not an item.
            if (operand.find('/') == std::string::npos && volumes.directory().pathForDisk(operand) != operand)
                return usageError(volumeRefusal(operand), Command::Shred);
            return usageError("cannot shred '" + operand + "': " + std::strerror(missing), Command::Shred);
        }
        // The engine would fill the free space of a volume's root or free-space folder rather
        // than shred it: a shred must not turn into that quietly.
        if (isMountPoint(*path) || volumes.directory().indexOfFreespacePath(*path))
            return usageError(volumeRefusal(operand), Command::Shred);
        // The same item twice would be destroyed once and then reported missing.
        if (std::find(list.begin(), list.end(), *path) == list.end()) {
            list.push_back(*path);
            shown[*path] = operand;
        }
    }

    const auto outside = namesOutside(list);
    if (line.dryRun) {
        // What would be shredded, touching nothing: each item with what it holds.
        for (const std::string& item : list) {
            std::string text = shellQuoted(item) + ": " + itemSizeText(sizeOfItem(item));
            if (const auto more = outside.find(item); more != outside.end())
                text += " (its data has more names outside what you chose: only this name would be removed)";
            std::printf("%s\n", text.c_str());
        }
        return kExitDone;
    }

    for (const std::string& item : list) {
        if (const auto fs = copyOnWriteFileSystemOf(item)) {
            session.err().line("korvane: warning: " + shellQuoted(item) +
                               " is on a copy-on-write file system (" + *fs +
                               "): overwriting it in place does not reach the blocks that held its data; "
                               "shred the volume's free space after it");
        }
    }
    ItemRun run(session, interrupts);
    run.setNamesOutside(outside);
    run.setVerbose(line.verbose);
    run.setShownNames(std::move(shown));
    std::map<std::string, std::int64_t> sizes;
    std::map<std::string, std::int64_t> expected;
    for (const std::string& item : list) {
        const ItemSize size = sizeOfItem(item);
        sizes[item] = size.bytes;
        expected[item] = expectedBytesOverwritten(size, isRealDirectory(item));
    }
    run.setItemSizes(sizes);
    run.setExpectedBytes(std::move(expected));
    // The summary is for people: on a terminal, or when asked for with --verbose.
    run.setSummary(!line.quiet && (line.verbose || session.err().isTerminal()), std::move(sizes));
    return run.run(std::move(list));
}

}  // namespace korvane::cli
