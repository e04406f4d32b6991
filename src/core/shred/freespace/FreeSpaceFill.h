// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The free-space fill (older name: FreeSpaceFill).
//
// Shreds the free space of a volume: fills it with files written by the overwrite plan until it
// is full, then deletes them. The run driver claims the engine's free-space job, makes and
// locks the fill folder (claimFillFolder), runs the fill in it, and then removes the folder.

#include <cstdint>
#include <string>

#include "platform/UniqueFd.h"
#include "shred/RunState.h"
#include "shred/ShredContext.h"

namespace korvane {

inline constexpr std::int64_t kFillFileCap = 2097152000;  // 2000 MiB per fill file
inline constexpr std::int64_t kDriftThreshold = 32768;
// What a run's report says of a volume whose administrator's reserve could not be reached; the
// problem's reason is the sentence the front ends show.
inline constexpr const char* kReserveNotOverwritten = "reserved free space not overwritten";
// What a cancelled fill left: its files are removed, and the free space it had not reached yet
// keeps what it held.
inline constexpr const char* kFillCancelled = "free space not all overwritten: the fill was cancelled";

// How the fill folder of a volume could be had for a fill. The folder is made in the entry
// itself only, never with missing parents, and an existing one is used only when it is a real
// folder of ours: a link planted under that name must not send the fill files elsewhere, and in
// a shared folder such as /tmp another user's folder of that name is not ours to fill.
struct FillFolderClaim {
    enum class State {
        Ready,     // made or found, and locked
        InUse,     // another program of ours is filling it: its lock is held
        NoAccess,  // it could not be made or used
    };
    State state = State::NoAccess;
    int error = 0;  // with NoAccess: the errno, or EEXIST when the folder there is not ours
    UniqueFd lock;  // with Ready: held for the whole fill, released when it closes (or the process dies)
};
FillFolderClaim claimFillFolder(const std::string& folder);

// The figures of one fill: what is still to fill, and the free space it started from, which the
// drift correction moves as the file system's own measure departs from what was written.
struct FillState {
    std::int64_t toFill = 0;    // mFreeSpaceSize
    std::int64_t original = 0;  // mOriginalFreeSpace
};

class FreeSpaceFill {
public:
    FreeSpaceFill(ShredContext& context, RunState& run) : context_(context), run_(run) {}

    // Fills the free space of the file system under `folder` (a claimed fill folder) and
    // deletes the fill files again; `title` names the volume in the label and the log. The
    // free-space cancel request stops it between chunks. What it could not reach is left in the
    // run's report and in run.reserveLeft.
    void run(const std::string& folder, const std::string& title);

private:
    ShredContext& context_;
    RunState& run_;
    FillState state_;
};

}  // namespace korvane
