// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The volumes the command line offers for free-space shredding: the core's offered volumes
// (as the windows' volume menu offers them), and besides them any mounted file system the user
// named by its mount point although the listing leaves it out (a tmpfs, say). The engine asks
// directory() from its worker which entries are volumes and what they are called.

#include <functional>
#include <mutex>
#include <vector>

#include "volumes/OfferedVolumes.h"

namespace korvane::cli {

class CliVolumeDirectory {
public:
    using Lister = std::function<std::vector<OfferedVolume>()>;

    // Lists at once, and again whenever the engine asks for a path it does not find.
    explicit CliVolumeDirectory(Lister lister);
    CliVolumeDirectory(const CliVolumeDirectory&) = delete;
    CliVolumeDirectory& operator=(const CliVolumeDirectory&) = delete;

    VolumeDirectory& directory() { return lists_; }
    // The listed volumes, then the added ones.
    std::vector<OfferedVolume> volumes() const { return *lists_.snapshot(); }
    // Offered from now on, also after a new listing.
    void add(OfferedVolume volume);

private:
    void relist();

    Lister lister_;
    std::mutex mutex_;  // one listing published at a time, with the added volumes
    std::vector<OfferedVolume> added_;
    VolumeLists lists_;
};

// Production: the machine's mounted volumes and free-space places.
CliVolumeDirectory::Lister systemVolumeLister();

}  // namespace korvane::cli
