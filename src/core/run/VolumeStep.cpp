// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/VolumeStep.h"

#include <cerrno>

#include "platform/FileOperations.h"
#include "platform/PathAt.h"
#include "platform/Paths.h"
#include "run/ShreddingEngine.h"
#include "shred/NameShredder.h"
#include "shred/freespace/FreeSpaceFill.h"
#include "shred/journal/JournalStep.h"
#include "volumes/FillFolder.h"

namespace korvane {

VolumeStep::Outcome VolumeStep::treatVolume(const std::string& entry) {
    FreeSpaceSlot& slot = engine_.freeSpace();
    std::string running;
    if (!slot.claim(entry, running)) {
        engine_.ask(run_,
                    EngineAlert{"In Progress",
                                "Free space shredding is already in progress.  You must wait until the task "
                                "completes for this item: " +
                                    engine_.volumeTitle(running),
                                "OK", "", ""});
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
        engine_.ask(
            run_, EngineAlert{"No Access",
                              "You do not have permission (perhaps this is a read only volume) to shred free "
                              "space on this item: " +
                                  title,
                              "OK", "", ""});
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
        engine_.ask(run_,
                    EngineAlert{"In Progress",
                                "Free space shredding is already in progress.  You must wait until the task "
                                "completes for this item: " +
                                    title,
                                "OK", "", ""});
        return Outcome::Busy;
    }
    if (!run_.scheduled && !engine_.gYesToAll.load() &&
        engine_.preferences().flag(SettingKey::ConfirmFreespace) &&
        engine_.ask(
            run_,
            EngineAlert{"Confirm",
                        "If you are shredding the free space on your Startup Disk, it is normal for the "
                        "Finder to display a warning telling you that the disk is getting full.  It is "
                        "safe to ignore that warning.\n\nAre you sure you want to shred the FREE SPACE "
                        "on this item: " +
                            title + " ?",
                        "No", "Yes", ""}) == kAlertOk) {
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
    if (!run_.fillNote.empty()) {
        engine_.log(run_.fillNote);
        run_.report.noteProblem(ShredProblem{entry, kReserveNotOverwritten, 0, run_.fillNote});
        run_.endLabel = std::move(run_.fillNote);
        run_.fillNote.clear();
    }
    return Outcome::Filled;
}

}  // namespace korvane
