#pragma once
// Shreds the free space of a volume: fills it with files written by the overwrite plan until it
// is full, then deletes them. One fill runs per engine at a time. The fill itself runs inside
// the removal hook of the fill folder, so the folder's removal also takes whatever is left in it.

#include <cstdint>
#include <string>

#include "engine/FileAccess.h"
#include "engine/RunState.h"

namespace korvane {

inline constexpr std::int64_t kFillFileCap = 2097152000;  // 2000 MiB per fill file
inline constexpr std::int64_t kDriftThreshold = 32768;
// What a run's report says of a volume whose administrator's reserve could not be reached; the
// problem's reason is the sentence the front ends show.
inline constexpr const char* kReserveNotOverwritten = "reserved free space not overwritten";

class FreeSpaceShredder final : public FreeSpaceFiller {
public:
    explicit FreeSpaceShredder(FileAccess& engine) : engine_(engine) {}

    // Filled: the fill ran (its problems, if any, are in the run's report); Declined: the user
    // answered "No"; NoAccess: the fill folder could not be made or used; Busy: another fill
    // holds the engine or the volume (the run then stops).
    enum class Outcome { Filled, Declined, NoAccess, Busy };
    // The volume branch of a run.
    Outcome treatVolume(RunState& run, const std::string& entry);
    // The fill of the active fill folder; any other folder is left to the ordinary removal.
    void shredFreespace(RunState& run, const std::string& folder) override;

private:
    FileAccess& engine_;
};

// Free bytes an ordinary user may fill on the file system holding path (f_bavail × f_frsize);
// 0 when it cannot be measured.
std::int64_t freeBytesAt(const std::string& path);

struct FreeBytes {
    std::int64_t fillable = 0;  // what this process may fill
    std::int64_t reserved = 0;  // free blocks kept for the administrator that it may not
};
// The free bytes of the file system holding path, for a process that may or may not write the
// reserved blocks (f_bfree rather than f_bavail); zeros when it cannot be measured.
FreeBytes freeBytesFor(const std::string& path, bool mayUseReservedBlocks);

// "6.1 MB": decimal units, one decimal below a thousand of the unit.
std::string byteCountText(std::int64_t bytes);

}  // namespace korvane
