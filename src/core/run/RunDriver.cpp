// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/RunDriver.h"

#include <sys/stat.h>

#include <algorithm>

#include "platform/FileOperations.h"
#include "platform/Paths.h"
#include "run/DisplayStates.h"
#include "run/NestedEntries.h"
#include "run/VolumeStep.h"
#include "shred/ForkWriter.h"
#include "shred/ItemMeasure.h"
#include "shred/NameShredder.h"
#include "shred/OverwritePlan.h"
#include "shred/ProtectedFolders.h"
#include "shred/SpecialFiles.h"
#include "shred/journal/JournalStep.h"

namespace korvane {
namespace {

bool contains(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

}  // namespace

void RunDriver::run(std::vector<std::string>& list) {
    localVolumes_ = engine_.workspace().mountedLocalVolumePaths();
    removableMedia_ = engine_.workspace().mountedRemovableMedia();
    run_.report.nestedEntries =
        dropNestedEntries(list, [this](const std::string& entry) { return classify(entry).volume; });
    engine_.notifications().post(kLoggerOpenNotification);
    const auto summary = settingsSummaryLines(*engine_.preferences().preferences());
    engine_.log(summary.settingsLine);
    engine_.log(summary.standardsLine);
    planProgress(list);

    while (!list.empty()) {
        if (engine_.stopAfterItemRequested()) {
            stopBefore(list);
            return;
        }
        run_.report.entries.push_back(EntryReport{list.front(), false, EntryResult::NotReached, {}});
        const Outcome outcome = shredItem(list.front());
        run_.progress.endEntry();
        if (outcome == Outcome::StopRun) {
            run_.progress.end();
            // The entry that stopped the run, and everything after it, are still in the list.
            for (auto it = list.begin() + 1; it != list.end(); ++it)
                run_.report.entries.push_back(EntryReport{*it, false, EntryResult::NotReached, {}});
            return;
        }
        list.erase(list.begin());
        engine_.entryFinished(run_);
    }
    endOfList(list);
}

RunDriver::Classified RunDriver::classify(const std::string& entry) {
    // Volume test: a volume offered in the menus, a volume's display name, a mounted volume.
    Classified c{entry, engine_.volumes().indexOfFreespacePath(entry).has_value()};
    if (!c.volume) {
        c.item = engine_.volumes().pathForDisk(entry);
        // A display name mapped to its free-space path names a volume even when that path is
        // the volume's temporary folder rather than its mount point: that folder must be filled,
        // never shredded as an item.
        c.volume = contains(localVolumes_, c.item) || contains(removableMedia_, c.item) ||
                   (c.item != entry && engine_.volumes().indexOfFreespacePath(c.item).has_value());
    }
    if (c.item == "/Network") c.volume = true;
    return c;
}

void RunDriver::planProgress(const std::vector<std::string>& list) {
    // Measured before the first item is begun, so the figures a person reads are known from the
    // start and never climb. A volume's free space is measured when its fill begins.
    run_.progress.setStep(RunStep::Measuring);
    engine_.showProgress(progressRecordOf(run_));
    std::vector<EntryMeasure> plan;
    plan.reserve(list.size());
    for (const std::string& entry : list) {
        const Classified c = classify(entry);
        plan.push_back(c.volume || run_.scheduled ? EntryMeasure{}
                                                  : measureItem(c.item, engine_.appIsSandboxed()));
    }
    run_.progress.plan(plan);
    run_.progress.setStep(RunStep::None);
}

RunDriver::Outcome RunDriver::shredItem(const std::string& entry) {
    const Classified classified = classify(entry);
    const std::string& item = classified.item;
    EntryReport& report = run_.report.entries.back();
    if (classified.volume) {
        run_.progress.beginEntry(engine_.volumeTitle(item));
        report.volume = true;
        switch (VolumeStep(engine_, run_).treatVolume(item)) {
            case VolumeStep::Outcome::Busy:
                return Outcome::StopRun;
            case VolumeStep::Outcome::Declined:
                report.result = EntryResult::Declined;
                break;
            case VolumeStep::Outcome::NoAccess:
                report.result = EntryResult::NotShredded;
                break;
            case VolumeStep::Outcome::Filled:
                // The fill records what it could not reach; a fill without a problem reached it all.
                report.result = report.problems.empty() ? EntryResult::Destroyed : EntryResult::Incomplete;
                break;
        }
        return Outcome::Next;
    }
    run_.progress.beginEntry(item);
    if (run_.scheduled) {
        report.result = EntryResult::NotShredded;
        report.problems.push_back(
            ShredProblem{item, "free space not shredded", 0, "it is not a mounted volume"});
        return Outcome::Next;
    }

    const auto st = statNoFollow(item);
    // Writing a device node's device is not shredding a file, and removing the node destroys
    // nothing: such an item is left as it is, and said to be.
    if (const char* kind = st ? specialFileKind(st->st_mode) : nullptr) {
        report.result = EntryResult::NotShredded;
        report.problems.push_back(ShredProblem{
            item, "not shredded", 0,
            std::string("it is ") + kind + ": only files and folders are shredded; nothing was done to it"});
        return Outcome::Next;
    }
    if (engine_.freeSpaceVolume()) run_.savedActivity = engine_.currentActivity();
    const bool folder = st && S_ISDIR(st->st_mode);
    const bool solidState = engine_.pathIsOnSolidStateDisk(item);
    // Like a solid-state disk, a copy-on-write file system keeps the old blocks of what is
    // overwritten: the same setting asks for the same care.
    const auto copyOnWrite = engine_.copyOnWriteFileSystem(item);
    const auto settings = engine_.preferences().preferences();
    if (settings->flag(folder ? SettingKey::ConfirmFolders : SettingKey::ConfirmFiles))
        run_.confirmationFlag = true;
    if ((solidState || copyOnWrite) && settings->flag(SettingKey::ConfirmSSD)) run_.confirmationFlag = true;

    run_.progress.setStep(RunStep::Checking);
    showBusy(engine_, run_, Activity::Kind::CheckingItem);
    if (refusedAsProtected(item)) {
        report.result = EntryResult::NotShredded;
        return Outcome::StopRun;
    }
    run_.progress.setStep(RunStep::None);
    showIdle(engine_, run_);

    Answer answer = Answer::Yes;
    if (run_.confirmationFlag) {
        if (run_.scheduled || run_.yesToAll.load()) {
            answer = Answer::YesToAll;
        } else {
            Question confirm{Question::Kind::ConfirmItem, item};
            confirm.solidState = solidState;
            confirm.copyOnWrite = copyOnWrite;
            answer = engine_.ask(run_, confirm);
        }
    }
    if (!run_.scheduled) {
        // An item confirmed without asking clears it, as a "Yes" does.
        run_.yesToAll = answer == Answer::YesToAll;
        showYesToAll(engine_);
    }
    if (answer == Answer::No) {
        report.result = EntryResult::Declined;
        return Outcome::Next;
    }

    // What the item holds, to be found again once it lies in the holding folder: a file system
    // that loses data under a move (a FUSE driver was seen emptying a moved folder) must not let
    // an item pass for destroyed when nothing of it was there to overwrite.
    const std::int64_t measured = ForkWriter::treeForksSize(item);
    run_.progress.setStep(RunStep::ShreddingNames);
    showBusy(engine_, run_, Activity::Kind::ShreddingNames);
    run_.mRenameInProgress = true;
    engine_.log("File name shredding begin");
    run_.nameShreddingPhase = true;
    NameShredder shredder(engine_, run_);
    const auto top = shredder.moveAndRename(item, run_.mDeepPathSize);
    run_.nameShreddingPhase = false;
    engine_.log("File name shredding end");
    run_.mRenameInProgress = false;
    run_.progress.setStep(RunStep::None);
    showIdle(engine_, run_);
    if (!top) {
        report.result = EntryResult::NotShredded;
        return Outcome::Next;
    }
    if (const std::int64_t found = ForkWriter::treeForksSize(*top); found < measured) {
        run_.report.noteProblem(
            ShredProblem{item, "not overwritten", 0,
                         "the file system lost data under the run: " + std::to_string(found) + " of " +
                             std::to_string(measured) + " bytes were there to overwrite"});
    }
    // Journal hook: the item's names were shredded in its folder; before its removal.
    JournalStep(engine_, run_).namesShredded(parentPath(item), shredder.foundAttributeValues());
    engine_.log("Shredding Item: " + *top);
    run_.progress.setStep(RunStep::Removing);
    const bool removed = shredder.removeTop();
    report.result = removed && report.problems.empty() ? EntryResult::Destroyed : EntryResult::Incomplete;
    return Outcome::Next;
}

bool RunDriver::refusedAsProtected(const std::string& item) {
    struct Check {
        ProtectedRule rule;
        const char* line;
    };
    static constexpr Check kChecks[] = {
        {ProtectedRule::IsProtected, "Is Kestraven interrupted shredding"},
        {ProtectedRule::InProtected, "In Kestraven interrupted shredding"},
        {ProtectedRule::ContainsProtected, "Contains Kestraven interrupted shredding"},
    };
    for (const Check& check : kChecks) {
        // The walk below the item is the costly check: only made when the cheap ones pass.
        bool hit = false;
        switch (check.rule) {
            case ProtectedRule::IsProtected:
                hit = protectedFolderInPath(lastPathComponent(item)) != 0;
                break;
            case ProtectedRule::InProtected:
                hit = protectedFolderInPath(item) != 0;
                break;
            case ProtectedRule::ContainsProtected:
                hit = protectedFolderBelowPath(item) != 0;
                break;
        }
        if (!hit) continue;
        Question refusal{Question::Kind::ProtectedFolder, item};
        refusal.rule = check.rule;
        engine_.ask(run_, refusal);
        run_.progress.setStep(RunStep::None);
        showIdle(engine_, run_);
        engine_.log(check.line);
        engine_.notifications().post(kLoggerCloseNotification);
        return true;
    }
    return false;
}

void RunDriver::stopBefore(const std::vector<std::string>& list) {
    for (const std::string& entry : list)
        run_.report.entries.push_back(EntryReport{entry, false, EntryResult::NotReached, {}});
    run_.progress.end();
    showEnd(engine_, run_,
            engine_.freeSpaceVolume() ? run_.savedActivity : Activity{Activity::Kind::Ended, {}, {}});
    engine_.log(kQuitInterruptedShreddingLine);
    engine_.notifications().post(kLoggerCloseNotification);
}

void RunDriver::endOfList(std::vector<std::string>& list) {
    if (!run_.scheduled) {
        run_.yesToAll = false;
        showYesToAll(engine_);
    }
    list.clear();
    // Journal hook: the journals that hold this run's old names, and what was left in them.
    if (auto left = JournalStep(engine_, run_).afterItems()) run_.leftUndone.push_back(std::move(*left));
    // A free-space fill of another run still under way gets its label back; otherwise what a
    // fill of this run could not reach stays in view.
    run_.progress.end();
    showEnd(engine_, run_,
            engine_.freeSpaceVolume() ? run_.savedActivity
                                      : Activity{Activity::Kind::Ended, {}, run_.leftUndone});
    // Only this run's counters: a fill under way in another run keeps its own.
    run_.mDeepPathSize = 0;
    run_.mDeepShreddedSize = 0;
    engine_.notifications().post(kLoggerCloseNotification);
}

}  // namespace korvane
