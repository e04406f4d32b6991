// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The volumes offered for free-space shredding, in the workspace's order: each with its display
// name and the folder the fill goes into. Front ends show them (menu, pop-up, a listing) and the
// engine asks them which entries are volumes and what a volume is called, from worker threads;
// a lookup always sees one whole published list, never a half-built one.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "volumes/FreespacePath.h"
#include "volumes/SystemWorkspace.h"
#include "volumes/VolumePorts.h"

namespace korvane {

struct OfferedVolume {
    std::string title;          // display name
    std::string freespacePath;  // where the fill folder goes
    VolumeInfo volume;
};

// Every listed volume that has a free-space path; a volume without one is not offered.
std::vector<OfferedVolume> offeredVolumes(const SystemWorkspace& workspace,
                                          const FreespacePlaces& places = systemFreespacePlaces());

class VolumeLists final : public VolumeDirectory {
public:
    // `rebuild` is how a lookup that misses refreshes the lists (the desktop runs it on the main
    // thread and waits); it is expected to call publish().
    explicit VolumeLists(std::function<void()> rebuild = {}) : rebuild_(std::move(rebuild)) {}

    void publish(std::vector<OfferedVolume> volumes);
    std::shared_ptr<const std::vector<OfferedVolume>> snapshot() const;

    std::optional<std::size_t> indexOfFreespacePath(const std::string& path) override;
    std::string pathForDisk(const std::string& text) override;
    // The title of a free-space path; after one rebuild, still unknown: its last component.
    std::optional<std::string> getDiskMenuItem(const std::string& path) override;

private:
    std::function<void()> rebuild_;
    mutable std::mutex mutex_;
    std::shared_ptr<const std::vector<OfferedVolume>> lists_ =
        std::make_shared<const std::vector<OfferedVolume>>();
};

}  // namespace korvane
