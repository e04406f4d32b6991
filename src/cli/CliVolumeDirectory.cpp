#include "cli/CliVolumeDirectory.h"

namespace korvane::cli {

CliVolumeDirectory::Lister systemVolumeLister() {
    return [] { return offeredVolumes(SystemWorkspace()); };
}

CliVolumeDirectory::CliVolumeDirectory(Lister lister)
    : lister_(std::move(lister)), lists_([this] { relist(); }) {
    relist();
}

void CliVolumeDirectory::relist() {
    std::vector<OfferedVolume> all = lister_();
    std::lock_guard lock(mutex_);
    all.insert(all.end(), added_.begin(), added_.end());
    lists_.publish(std::move(all));
}

void CliVolumeDirectory::add(OfferedVolume volume) {
    {
        std::lock_guard lock(mutex_);
        added_.push_back(std::move(volume));
    }
    relist();
}

}  // namespace korvane::cli
