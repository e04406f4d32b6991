// SPDX-License-Identifier: GPL-3.0-or-later
#include "volumes/FreespacePath.h"

#include <unistd.h>

#include <filesystem>

#include "volumes/MountId.h"

namespace korvane {

std::vector<std::string> temporaryFolderCandidates(const EnvironmentLookup& env, const std::string& home) {
    std::vector<std::string> candidates;
    // A relative XDG value is to be ignored, as the base-directory rules say.
    if (auto cache = env("XDG_CACHE_HOME"); cache && !cache->empty() && cache->front() == '/') {
        candidates.push_back(*cache);
    } else if (!home.empty()) {
        candidates.push_back(home + "/.cache");
    }
    if (!home.empty()) candidates.push_back(home);
    candidates.emplace_back("/var/tmp");
    candidates.emplace_back("/tmp");
    return candidates;
}

FreespacePlaces systemFreespacePlaces() {
    EnvironmentLookup env = processEnvironment();
    return FreespacePlaces{
        temporaryFolderCandidates(env, homeFolder(env)),
        [](const std::string& folder) { return ::access(folder.c_str(), W_OK | X_OK) == 0; },
    };
}

std::optional<std::string> temporaryDirectoryForPath(const std::string& path, const FreespacePlaces& places) {
    Result<std::uint64_t> volume = mountIdOfPath(path);
    if (!volume) return std::nullopt;
    for (const std::string& candidate : places.temporaryCandidates) {
        std::error_code ec;
        // The fill folder is made inside the answer; name the real folder, not a link to it.
        std::filesystem::path real = std::filesystem::canonical(candidate, ec);
        if (ec || !std::filesystem::is_directory(real, ec)) continue;
        Result<std::uint64_t> mount = mountIdOfPath(real.string());
        if (!mount || mount.value() != volume.value()) continue;
        if (places.isWritable(real.string())) return real.string();
    }
    return std::nullopt;
}

std::optional<std::string> freespacePathFor(const std::string& volumePath, const FreespacePlaces& places) {
    // There is no store edition on this platform, so the root is always tried first.
    if (places.isWritable(volumePath)) return volumePath;
    return temporaryDirectoryForPath(volumePath, places);
}

}  // namespace korvane
