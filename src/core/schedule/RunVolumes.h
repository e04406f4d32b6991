// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which volumes a scheduled run treats: those its "D_Disk" mode takes among the mounted ones,
// then the ones chosen one by one, as free-space paths in that order and without repeats; and
// which chosen ones it cannot treat, and why.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "schedule/ScheduleRecord.h"
#include "volumes/OfferedVolumes.h"
#include "volumes/SystemWorkspace.h"

namespace korvane {

// Where a chosen volume is now.
enum class ChosenPlace {
    Mounted,     // one offered volume is it
    NotMounted,  // none is (a stick not plugged in)
    Ambiguous,   // chosen without a UUID, and several mounted volumes have its name
};

struct ChosenVolumeFound {
    ChosenPlace place = ChosenPlace::NotMounted;
    const OfferedVolume* volume = nullptr;  // while Mounted
    std::vector<std::string> sameNamed;     // while Ambiguous: the mount points of those volumes
};

// A chosen volume with a UUID is the offered volume of that UUID (at the mount point it was
// chosen at, where the same file system is mounted twice), whatever it is called now, and no
// other; one without is the one offered volume of its name.
ChosenVolumeFound findChosenVolume(const ChosenVolume& chosen, const std::vector<OfferedVolume>& offered);

// What choosing an offered volume stores.
ChosenVolume chosenVolumeOf(const OfferedVolume& volume);

// One item of the list of volumes to choose one by one: every offered volume, then every chosen
// volume that no offered volume is (not mounted, or a name that several have).
struct SpecificDisk {
    std::string title;
    std::string freespacePath;  // "" for a chosen volume that no offered volume is
    std::string mountPoint;     // of the offered volume; else where it was mounted when chosen
    bool chosen = false;        // it is in "D_SpecificDisks"
    ChosenPlace place = ChosenPlace::Mounted;
    std::vector<std::string> sameNamed;  // while Ambiguous
    ChosenVolume entry;                  // what "D_SpecificDisks" holds, or would hold, for it
};
std::vector<SpecificDisk> specificDisks(const ScheduleRecord& record,
                                        const std::vector<OfferedVolume>& offered);

// Network file systems and optical discs, which a mode that takes volumes by kind leaves out
// (a run over a network would fill a server, and a disc cannot be written). The startup volume
// and a volume chosen one by one are taken whatever their file system.
bool isNetworkOrOpticalFileSystem(const VolumeInfo& volume);

using FreespacePathLookup = std::function<std::optional<std::string>(const std::string& path)>;

struct PlannedVolume {
    std::string title;
    std::string mountPoint;
    std::string freespacePath;
};
struct SkippedVolume {
    ChosenVolume chosen;
    ChosenPlace place = ChosenPlace::NotMounted;
    std::vector<std::string> sameNamed;  // while Ambiguous
};
struct RunPlan {
    std::vector<PlannedVolume> volumes;  // in the order the run treats them
    std::vector<SkippedVolume> skipped;  // chosen volumes it cannot treat, in the order chosen
    std::vector<std::string> freespacePaths() const;
};

// offered: the mounted volumes that have a free-space path, in the mount table's order.
// freespacePathFor: asked again for each chosen volume, which may have gone or turned read-only
// since the offered list was made.
RunPlan planRun(const ScheduleRecord& record, const std::vector<OfferedVolume>& offered,
                const FreespacePathLookup& freespacePathFor);

}  // namespace korvane
