// SPDX-License-Identifier: GPL-3.0-or-later
// korvane shred PATH...: one run of the item driver over the paths, in order.

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "cli/CliSession.h"
#include "cli/Commands.h"
#include "cli/ItemPaths.h"
#include "cli/ItemRun.h"
#include "cli/ItemSizes.h"
#include "cli/JsonText.h"
#include "cli/OperandList.h"
#include "cli/RunSettings.h"
#include "cli/ShellQuote.h"
#include "platform/PathAt.h"
#include "platform/Paths.h"
#include "shred/SpecialFiles.h"
#include "volumes/CopyOnWrite.h"
#include "volumes/MountId.h"
#include "volumes/MountTable.h"
#include "volumes/SystemRoots.h"

namespace korvane::cli {
namespace {

// Why an operand is refused before anything is touched, or "" when it may be shredded.
// Like rm: "." and ".." name a folder by another name (the one the user stands in, or its
// parent), and "/" is everything.
std::string refusalOf(const std::string& operand) {
    const std::string path = standardizedPath(operand);
    if (path == "/") return "refusing to shred " + shellQuoted(operand) + ": it is the root folder";
    const std::string name = lastPathComponent(path);
    if (name == "." || name == "..")
        return "refusing to shred " + shellQuoted(operand) +
               ": a path ending in '.' or '..' is not shredded; name the folder itself";
    return {};
}

std::string nodeRefusal(const std::string& operand, const char* kind) {
    return "refusing to shred " + shellQuoted(operand) + ": it is " + kind +
           "; korvane shreds files and folders, not devices (removing it would destroy nothing; to erase a "
           "whole disk, use a tool made for it, such as nwipe)";
}

std::string volumeRefusal(const std::string& operand) {
    const std::string quoted = shellQuoted(operand);
    return quoted + " is a volume: `korvane freespace " + quoted +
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

// The mount point of the volume an item lies on: that of its folder, as an item that is itself
// a mount point is refused.
std::string mountPointOf(const std::string& item, const std::vector<MountEntry>& mounts) {
    const auto id = mountIdOfPath(parentPath(item));
    if (!id) return {};
    const MountEntry* mount = findMountById(mounts, id.value());
    return mount ? mount->mountPoint : std::string();
}

std::string missingLine(const PlannedEntry& p) {
    return "cannot shred " + shellQuoted(p.given) + ": " + p.missing->reason;
}

}  // namespace

int runShred(const CommandLine& line, InterruptWatcher& interrupts) {
    auto operands = runOperands(line);
    if (!operands) return usageError(operands.error().message, Command::Shred);
    CliSession session(runSessionOptions(line, interrupts.wakeFd()));
    if (const Status set = applyRunSettings(line.sets, line.passes, session.preferences()); !set)
        return usageError(set.error().message, Command::Shred);

    // Every operand is checked before anything is touched: an operand that points at a mistake
    // in the command itself (".", a volume) stops it all, as a command line that is partly wrong
    // may not be what its writer thinks it is. A path with nothing there is only named, and the
    // others are shredded, as rm does: in a batch one vanished file must not keep the rest alive.
    const std::string cwd = workingFolder();
    std::vector<PlannedEntry> plan;
    std::vector<std::string> items;
    for (const std::string& operand : operands.value()) {
        if (operand.empty()) return usageError("'korvane shred' was given an empty path", Command::Shred);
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
            PlannedEntry p{operand, path.value_or(operand)};
            p.missing = ShredProblem{p.entry, "not found", missing, errorText(missing)};
            plan.push_back(std::move(p));
            continue;
        }
        // The engine would fill the free space of a volume's root or free-space folder rather
        // than shred it: a shred must not turn into that quietly.
        if (isMountPoint(*path) || volumes.directory().indexOfFreespacePath(*path))
            return usageError(volumeRefusal(operand), Command::Shred);
        // `shred /dev/sdb` wipes a disk; removing a node destroys nothing, and its device is
        // not ours to write: told before anything is touched, never taken for "destroyed".
        if (const auto st = statNoFollow(*path); st && specialFileKind(st->st_mode))
            return usageError(nodeRefusal(operand, specialFileKind(st->st_mode)), Command::Shred);
        // The same item twice would be destroyed once and then reported missing.
        if (std::find(items.begin(), items.end(), *path) != items.end()) continue;
        items.push_back(*path);
        plan.push_back(PlannedEntry{operand, *path});
    }
    if (plan.empty()) {
        // An empty list (find found nothing) asks for nothing.
        if (line.json)
            std::printf("%s\n", JsonObject().text("type", "totals").number("entries", 0).str().c_str());
        return kExitDone;
    }

    const auto outside = namesOutside(items);
    const auto mounts = readMountTable(SystemRoots().mountInfo);
    for (PlannedEntry& p : plan) {
        if (p.missing) {
            session.err().line("korvane: " + missingLine(p));
            continue;
        }
        const ItemSize size = sizeOfItem(p.entry);
        p.bytes = size.bytes;
        p.files = size.files;
        if (const auto more = outside.find(p.entry); more != outside.end()) p.namesOutside = more->second;
        if (mounts) p.mountPoint = mountPointOf(p.entry, mounts.value());
    }

    if (line.dryRun) {
        // What would be shredded, touching nothing: each item with what it holds.
        bool allThere = true;
        for (const PlannedEntry& p : plan) {
            if (p.missing) {
                allThere = false;
                if (line.json) {
                    std::printf("%s\n", JsonObject()
                                            .text("type", "plan")
                                            .text("path", p.given)
                                            .text("entry", p.entry)
                                            .text("result", "missing")
                                            .str()
                                            .c_str());
                }
                continue;
            }
            const ItemSize size = sizeOfItem(p.entry);
            if (line.json) {
                std::printf("%s\n", JsonObject()
                                        .text("type", "plan")
                                        .text("path", p.given)
                                        .text("entry", p.entry)
                                        .text("result", "would-shred")
                                        .number("folders", static_cast<std::int64_t>(size.folders))
                                        .number("files", static_cast<std::int64_t>(size.files))
                                        .number("bytes", size.bytes)
                                        .number("namesOutside", std::int64_t{p.namesOutside})
                                        .str()
                                        .c_str());
                continue;
            }
            std::string text = shellQuoted(p.entry) + ": " + itemSizeText(size);
            if (p.namesOutside > 0)
                text += " (its data has more names outside what you chose: only this name would be removed)";
            std::printf("%s\n", text.c_str());
        }
        return allThere ? kExitDone : kExitNotDone;
    }

    for (const PlannedEntry& p : plan) {
        if (p.missing) continue;
        if (const auto fs = copyOnWriteFileSystemOf(p.entry)) {
            session.err().line("korvane: warning: " + shellQuoted(p.entry) +
                               " is on a copy-on-write file system (" + *fs +
                               "): overwriting it in place does not reach the blocks that held its data; "
                               "shred the volume's free space after it");
        }
    }
    ItemRun run(session, interrupts);
    run.setVerbose(line.verbose);
    run.setJson(line.json);
    // The summary is for people: on a terminal, or when asked for with --verbose.
    run.setSummary(!line.quiet && (line.verbose || session.err().isTerminal()));
    return run.run(std::move(plan));
}

}  // namespace korvane::cli
