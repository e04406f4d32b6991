// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where on a volume the free-space fill folder may go: the volume's root when the user may
// write there, else a folder of the user's on the same volume.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ProcessEnvironment.h"

namespace korvane {

struct FreespacePlaces {
    // Folders that may serve as a volume's temporary-items folder, best first.
    std::vector<std::string> temporaryCandidates;
    // Whether the real user may create items in a folder (production: access(W_OK | X_OK)).
    std::function<bool(const std::string& folder)> isWritable;
};

// $XDG_CACHE_HOME (an absolute value only; default <home>/.cache), the home folder, /var/tmp,
// /tmp. An empty home drops the entries made from it.
std::vector<std::string> temporaryFolderCandidates(const EnvironmentLookup& env, const std::string& home);

// The candidates of the process's environment and the access() check of its real user.
FreespacePlaces systemFreespacePlaces();

// The first candidate that exists, lies on the same mount as `path` and is writable, as a
// path without symbolic links. nullopt when there is none. Nothing is created: a volume with
// no such folder has no temporary-items folder.
std::optional<std::string> temporaryDirectoryForPath(const std::string& path,
                                                     const FreespacePlaces& places = systemFreespacePlaces());

// The volume path itself when writable, else temporaryDirectoryForPath of it, else nullopt
// (the volume is not offered for free-space shredding).
std::optional<std::string> freespacePathFor(const std::string& volumePath,
                                            const FreespacePlaces& places = systemFreespacePlaces());

}  // namespace korvane
