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
#include "cli/ProgressText.h"
#include "cli/RunSettings.h"
#include "platform/Paths.h"
#include "volumes/FreeBytes.h"
#include "volumes/FreespacePath.h"
#include "volumes/MountTable.h"
#include "volumes/SystemRoots.h"
#include "volumes/VolumeName.h"

namespace korvane::cli {
namespace {

// The free-space path of the volume an operand names, or why there is none.
Result<std::string> volumeEntry(const std::string& operand, CliVolumeDirectory& volumes) {
    std::vector<std::string> named;
    for (const OfferedVolume& v : volumes.volumes())
        if (v.title == operand) named.push_back(v.volume.mountPoint);
    if (named.size() > 1) {
        std::string points;
        for (const std::string& m : named) points += "\n  " + m;
        return Error{0, "'" + operand + "' is the name of " + std::to_string(named.size()) +
                            " volumes; give the mount point of the one you mean:" + points};
    }
    if (const std::string byName = volumes.directory().pathForDisk(operand); byName != operand) return byName;

    const auto path = realPath(operand);
    if (!path) return Error{0, "'" + operand + "' is not a mounted volume (korvane volumes lists them)"};
    for (const OfferedVolume& v : volumes.volumes())
        if (v.volume.mountPoint == *path || v.freespacePath == *path) return v.freespacePath;

    // A mounted file system that the listing leaves out (a tmpfs, a bind of a folder) may still
    // be named on purpose by its mount point. The last mount there is the one a path reaches.
    const SystemRoots roots;
    auto table = readMountTable(roots.mountInfo);
    if (!table) return Error{0, "cannot read the mount table: " + table.error().message};
    const auto& mounts = table.value();
    const auto mount = std::find_if(mounts.rbegin(), mounts.rend(),
                                    [&](const MountEntry& m) { return m.mountPoint == *path; });
    if (mount == mounts.rend()) {
        return Error{0, "'" + operand + "' is not a mounted volume (korvane volumes lists them)"};
    }
    const auto freespacePath = freespacePathFor(*path);
    if (!freespacePath) {
        return Error{0, "cannot shred the free space of '" + operand +
                            "': neither its root nor a folder of yours on it can be written"};
    }
    VolumeInfo info;
    info.mountPoint = *path;
    info.displayName = volumeDisplayName(*mount, roots);
    info.fileSystemType = mount->fsType;
    volumes.add(OfferedVolume{info.displayName, *freespacePath, info});
    return *freespacePath;
}

}  // namespace

int runFreespace(const CommandLine& line, InterruptWatcher& interrupts) {
    CliSession session(runSessionOptions(line.yes, line.quiet, line.verbose, interrupts.wakeFd()));
    if (const Status set = applyRunSettings(line.sets, line.passes, session.preferences()); !set)
        return usageError(set.error().message, Command::Freespace);
    std::vector<std::string> list;
    for (const std::string& operand : line.operands) {
        auto entry = volumeEntry(operand, session.volumes());
        if (!entry) return usageError(entry.error().message, Command::Freespace);
        if (std::find(list.begin(), list.end(), entry.value()) == list.end())
            list.push_back(std::move(entry).value());
    }
    if (line.dryRun) {
        for (const std::string& entry : list) {
            const std::string text = session.engine().volumeTitle(entry) + ": " +
                                     sizeText(freeBytesAt(entry)) + " of free space would be filled from " +
                                     entry;
            std::printf("%s\n", text.c_str());
        }
        return kExitDone;
    }
    ItemRun run(session, interrupts);
    run.setVerbose(line.verbose);
    run.setSummary(!line.quiet && (line.verbose || session.err().isTerminal()));
    return run.run(std::move(list));
}

}  // namespace korvane::cli
