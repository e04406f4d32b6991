// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A file system's own reserve, lowered to nothing for the length of a fill by a process that may
// change it, so that the fill reaches the blocks kept there as well; put back however the fill
// ends. The old value is written to the fill folder first ("Reserve", readable by its owner
// only), so that a fill killed outright is put right by the next start of either program, or by
// the next fill of that folder.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "platform/Result.h"
#include "platform/UniqueFd.h"
#include "volumes/FileSystemReserve.h"

namespace korvane {

inline constexpr const char* kReserveRecordName = "Reserve";

class LoweredReserve {
public:
    // Lowers the reserve of the file system holding the open fill folder to 0, once its old
    // value is on the disk in the folder. Nothing changes where the file system keeps no reserve
    // we know, where it is 0 already, or where it cannot be changed (problem() says why).
    explicit LoweredReserve(int fillFolder, const std::string& sysRoot = "/sys");
    ~LoweredReserve();
    LoweredReserve(const LoweredReserve&) = delete;
    LoweredReserve& operator=(const LoweredReserve&) = delete;

    bool lowered() const;
    // Why the reserve could not be lowered or put back; empty when nothing went wrong.
    std::string problem() const;
    // Puts the old value back and removes the record; later calls do nothing.
    void restore();

private:
    friend void restoreLoweredReserves();
    void restoreLocked();

    UniqueFd folder_;
    std::optional<FileSystemReserve> reserve_;
    std::uint64_t oldValue_ = 0;
    bool lowered_ = false;
    std::string problem_;
};

// Puts back every reserve that a fill of this process holds lowered: for the last moment of a
// process that ends at once (a second Ctrl-C, a quit in the middle of a fill).
void restoreLoweredReserves();

// A reserve that a killed fill left lowered, put back from the record in a fill folder that no
// live fill holds: only while the file system still has the value the fill set (a remount or
// an administrator may have changed it since: theirs stands). The record goes either way.
// Answers the value put back, nullopt when there was nothing to do.
struct RestoredReserve {
    ReserveKind kind = ReserveKind::Ext4Clusters;
    std::uint64_t value = 0;
};
Result<std::optional<RestoredReserve>> restoreRecordedReserve(int fillFolder,
                                                              const std::string& sysRoot = "/sys");

}  // namespace korvane
