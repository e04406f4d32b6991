// SPDX-License-Identifier: GPL-3.0-or-later
// korvane freespace VOLUME...: free-space shredding of volumes named by mount point or display
// name, as the windows' volume menu starts it: one run over the volumes' free-space paths.

#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/CliSession.h"
#include "cli/Commands.h"
#include "cli/ItemRun.h"
#include "cli/JsonText.h"
#include "cli/OperandList.h"
#include "cli/ProgressText.h"
#include "cli/RunSettings.h"
#include "cli/ShellQuote.h"
#include "platform/Paths.h"
#include "volumes/FreeBytes.h"
#include "volumes/FreespacePath.h"
#include "volumes/MountTable.h"
#include "volumes/SystemRoots.h"
#include "volumes/VolumeListing.h"
#include "volumes/VolumeName.h"

namespace korvane::cli {
namespace {

// The free-space path of the volume an operand names, or why there is none.
Result<std::string> volumeEntry(const std::string& operand, CliVolumeDirectory& volumes) {
    // A title that several volumes share is refused, listing their mount points. A unique title is
    // not returned here; pathForDisk below resolves it.
    std::vector<std::string> named;
    for (const OfferedVolume& v : volumes.volumes())
        if (v.title == operand) named.push_back(v.volume.mountPoint);
    if (named.size() > 1) {
        std::string points;
        for (const std::string& m : named) points += "\n  " + shellQuoted(m);
        return Error{0, shellQuoted(operand) + " is the name of " + std::to_string(named.size()) +
                            " volumes; give the mount point of the one you mean:" + points};
    }
    // A result equal to the operand is taken as "no volume of that name", and any other result is
    // taken as the free-space path.
    if (const std::string byName = volumes.directory().pathForDisk(operand); byName != operand) return byName;

    // Otherwise the operand is taken as a path. It is matched against each listed volume's mount
    // point or free-space path.
    const auto path = realPath(operand);
    if (!path)
        return Error{0, shellQuoted(operand) + " is not a mounted volume (korvane volumes lists them)"};
    for (const OfferedVolume& v : volumes.volumes())
        if (v.volume.mountPoint == *path || v.freespacePath == *path) return v.freespacePath;

    // A mounted file system that the listing leaves out (a tmpfs, a bind of a folder) may still
    // be named on purpose by its mount point. The last mount there is the one a path reaches.
    const SystemRoots roots;
    auto table = readMountTable(roots.mountInfo);
    if (!table) return Error{0, "cannot read the mount table: " + table.error().message};
    const auto& mounts = table.value();
    // Reverse iterators make find_if yield the last matching entry, and rend means nothing is
    // mounted exactly there.
    const auto mount = std::find_if(mounts.rbegin(), mounts.rend(),
                                    [&](const MountEntry& m) { return m.mountPoint == *path; });
    if (mount == mounts.rend()) {
        return Error{0, shellQuoted(operand) + " is not a mounted volume (korvane volumes lists them)"};
    }
    // The file-system type and block count decide: in-memory and kernel file systems are refused,
    // because filling them writes no disk.
    switch (noDiskSpaceOf(mount->fsType, statvfsBlockCount()(*path))) {
        case NoDiskSpace::InMemory:
            return Error{0, "'" + operand + "' is in memory: there is no disk space to shred"};
        case NoDiskSpace::KernelView:
            return Error{0, "'" + operand + "' is a view of the kernel (" + mount->fsType +
                                "), not a disk: there is no disk space to shred"};
        case NoDiskSpace::None:
            break;
    }
    const auto freespacePath = freespacePathFor(*path);
    if (!freespacePath) {
        return Error{0, "cannot shred the free space of " + shellQuoted(operand) +
                            ": neither its root nor a folder of yours on it can be written"};
    }
    // The volume joins the session's list under its display name. Later operands and
    // runFreespace's mount-point lookup then find it like a listed one.
    VolumeInfo info;
    info.mountPoint = *path;
    info.displayName = volumeDisplayName(*mount, roots);
    info.fileSystemType = mount->fsType;
    volumes.add(OfferedVolume{info.displayName, *freespacePath, info});
    return *freespacePath;
}

}  // namespace

// Every operand is resolved before anything is done, and the first that fails makes the whole
// command a usage error (2). Run settings from --set and --passes go into the session's
// preferences before that.
int runFreespace(const CommandLine& line, InterruptWatcher& interrupts) {
    auto operands = runOperands(line);
    if (!operands) return usageError(operands.error().message, Command::Freespace);
    CliSession session(runSessionOptions(line, interrupts.wakeFd()));
    if (const Status set = applyRunSettings(line.sets, line.passes, session.preferences()); !set)
        return usageError(set.error().message, Command::Freespace);
    std::vector<PlannedEntry> plan;
    for (const std::string& operand : operands.value()) {
        auto entry = volumeEntry(operand, session.volumes());
        if (!entry) return usageError(entry.error().message, Command::Freespace);
        // Two operands reaching the same free-space path, such as a mount point and that volume's
        // name, are planned once, under the first one given.
        const bool again = std::any_of(plan.begin(), plan.end(),
                                       [&](const PlannedEntry& p) { return p.entry == entry.value(); });
        if (again) continue;
        PlannedEntry p{operand, entry.value()};
        // Free bytes are measured here, at planning time, for the dry run's text and JSON.
        p.bytes = freeBytesAt(p.entry);
        for (const OfferedVolume& v : session.volumes().volumes())
            if (v.freespacePath == p.entry) p.mountPoint = v.volume.mountPoint;
        plan.push_back(std::move(p));
    }
    // With nothing planned, the JSON totals line reports zero entries and the status is 0.
    if (plan.empty()) {
        if (line.json)
            std::printf("%s\n", JsonObject().text("type", "totals").number("entries", 0).str().c_str());
        return kExitDone;
    }
    if (line.dryRun) {
        for (const PlannedEntry& p : plan) {
            const std::string title = session.engine().volumeTitle(p.entry);
            if (line.json) {
                std::printf("%s\n", JsonObject()
                                        .text("type", "plan")
                                        .text("path", p.given)
                                        .text("entry", p.entry)
                                        .text("title", title)
                                        .text("result", "would-fill")
                                        .number("bytes", p.bytes)
                                        .str()
                                        .c_str());
                continue;
            }
            // A size that could not be measured is shown as 0 in the text, while the JSON line
            // passes the optional bytes as they are.
            const std::string text = shellQuoted(title) + ": " + sizeText(p.bytes.value_or(0)) +
                                     " of free space would be filled from " + shellQuoted(p.entry);
            std::printf("%s\n", text.c_str());
        }
        return kExitDone;
    }
    ItemRun run(session, interrupts);
    run.setVerbose(line.verbose);
    run.setJson(line.json);
    // The summary is shown unless --quiet is given, and only when --verbose is set or standard
    // error is a terminal.
    run.setSummary(!line.quiet && (line.verbose || session.err().isTerminal()));
    return run.run(std::move(plan));
}

}  // namespace korvane::cli
