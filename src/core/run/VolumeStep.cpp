// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/VolumeStep.h"

#include <cerrno>
#include <string>
#include <utility>

#include "platform/FileOperations.h"
#include "platform/PathAt.h"
#include "platform/Paths.h"
#include "run/ShreddingEngine.h"
#include "shred/NameShredder.h"
#include "shred/freespace/FreeSpaceFill.h"
#include "shred/journal/JournalStep.h"
#include "volumes/FillFolder.h"
#include "volumes/FreeBytes.h"

namespace korvane {

VolumeStep::Outcome VolumeStep::treatVolume(const std::string& entry) {
    FreeSpaceSlot& slot = engine_.freeSpace();
    std::string running;
    if (!slot.claim(entry, running)) {
        engine_.ask(run_, Question{Question::Kind::FillInProgress, engine_.volumeTitle(running)});
        return Outcome::Busy;
    }
    engine_.notifications().post(kFreespaceNotification, entry);
    const std::string title = engine_.volumeTitle(entry);
    const std::string folder = appendPath(entry, kFreeSpaceFolderName);
    slot.setFillFolder(folder);

    const Outcome outcome = fill(entry, folder, title);

    // The marker goes last: until the nil notification has been posted, the quit guard must hold
    // and a new fill must not start.
    engine_.notifications().post(kFreespaceNotification, std::nullopt);
    slot.release();
    return outcome;
}

VolumeStep::Outcome VolumeStep::fill(const std::string& entry, const std::string& folder,
                                     const std::string& title) {
    // The lock is held until the fill folder is gone.
    const FillFolderClaim claim = claimFillFolder(folder);
    if (claim.state == FillFolderClaim::State::NoAccess) {
        engine_.ask(run_, Question{Question::Kind::NoAccessForFill, title});
        engine_.log("No permission.  Freespace shredding skipped: " + title);
        run_.report.noteProblem(
            ShredProblem{folder, "free space not shredded", claim.error == EEXIST ? 0 : claim.error,
                         claim.error == EEXIST ? "the folder there is not ours" : errorText(claim.error)});
        return Outcome::NoAccess;
    }
    if (claim.state == FillFolderClaim::State::InUse) {
        // Another program of ours (the windows, the command line) is filling this volume: its
        // clean-up would delete our fill files and ours its. The busy marker holds across
        // processes through this lock, and the run stops as it does for a fill of its own.
        engine_.ask(run_, Question{Question::Kind::FillInProgress, title});
        return Outcome::Busy;
    }
    if (!run_.scheduled && !run_.yesToAll.load() &&
        engine_.preferences().flag(SettingKey::ConfirmFreespace) &&
        engine_.ask(run_, Question{Question::Kind::ConfirmFreeSpace, title}) != Answer::Yes) {
        // Declined: the empty fill folder stays and is reused next time.
        return Outcome::Declined;
    }

    run_.progress.setStep(RunStep::FillingFreeSpace);
    engine_.log("Freespace shredding begin for: " + title);
    FreeSpaceFill(engine_, run_).run(folder, title);
    // Whatever else lies in the fill folder is shredded with it.
    NameShredder hooks(engine_, run_);
    removeFileAtPath(folder, &hooks);
    // The fill files are gone; the journal's old blocks are next.
    JournalStep(engine_, run_).afterFill(entry);
    engine_.log("Freespace shredding end for: " + title);
    if (run_.fillCancelledAt >= 0) {
        // "Done" would say the opposite of what happened: the rest of the free space keeps what
        // it held.
        const int at = std::exchange(run_.fillCancelledAt, -1);
        engine_.log("Free-space shredding of " + title + " cancelled at " + std::to_string(at) +
                    " %: the free space was not all overwritten");
        // The fill noted the problem itself (kFillCancelled); how far it came is ours to add.
        run_.report.entries.back().cancelledAt = at;
    }
    if (const std::int64_t reserve = std::exchange(run_.reserveLeft, 0); reserve > 0) {
        const std::string note =
            title + ": " + byteCountText(reserve) +
            " reserved for the system administrator were not overwritten; shred the free "
            "space as root to reach them";
        engine_.log(note);
        run_.report.noteProblem(ShredProblem{entry, kReserveNotOverwritten, 0, note});
        run_.leftUndone = {LeftUndone{LeftUndone::Kind::ReserveNotOverwritten, {title}, reserve}};
    }
    if (const std::int64_t unreached = std::exchange(run_.unreachedLeft, 0); unreached > 0) {
        std::string note = title + ": " + byteCountText(unreached) +
                           " of free space could not be reached (kept back by the file system)";
        if (!run_.unreachedReason.empty()) note += ": " + run_.unreachedReason;
        run_.unreachedReason.clear();
        engine_.log(note);
        run_.report.noteProblem(ShredProblem{entry, kReserveNotOverwritten, 0, note});
        run_.leftUndone.push_back(LeftUndone{LeftUndone::Kind::Unreached, {title}, unreached});
    }
    return Outcome::Filled;
}

}  // namespace korvane
