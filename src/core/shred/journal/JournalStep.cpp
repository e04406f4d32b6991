// SPDX-License-Identifier: GPL-3.0-or-later
#include "shred/journal/JournalStep.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "platform/PathAt.h"
#include "platform/UniqueFd.h"

namespace korvane {
namespace {

ProgressRecord journalRecord(std::int64_t committed, const JournalFacts& facts, RunProgress& progress) {
    const std::int64_t total = facts.blocks * facts.blockSize;
    const std::int64_t done = std::min(committed, facts.blocks) * facts.blockSize;
    progress.journalDone(done);
    return ProgressRecord{progressPercent(done, total), done, total, progress.figures()};
}

}  // namespace

std::string namesMayRemainText(const std::string& title) {
    return "Names may remain in the journal of " + title + " until its free space is shredded";
}

std::string keptText(KeptIn where, const std::string& title) {
    switch (where) {
        case KeptIn::FreeSpace:
            return "Names may remain in the free space of " + title + " until it is shredded";
        case KeptIn::FreedInodes:
            return "Attribute values may remain in the freed inodes of " + title +
                   ", which shredding its free space does not reach";
        case KeptIn::Metadata:
            return title +
                   ": btrfs keeps names, attribute values and small files' contents inside its metadata; the "
                   "free-space shredding cannot reach them";
        case KeptIn::DeletedEntries:
            return "Names may remain in deleted entries of the folders on " + title;
    }
    return {};
}

bool keepsDeletedEntries(const std::string& fsType) {
    // FUSE drivers: fusefat names itself; exfat-fuse and ntfs-3g (which keeps old names in its
    // folder indexes alike) mount as a plain fuseblk.
    return fsType == "vfat" || fsType == "msdos" || fsType == "exfat" || fsType == "fuse.fusefat" ||
           fsType == "fuse.exfat" || fsType == "fuseblk";
}

void JournalStep::namesShredded(const std::string& folder, bool attributeValues) {
    const auto facts = context_.journalOf(folder);
    if (!facts) return;
    const JournalFacts& f = facts.value();
    const bool ext = f.fsType == "ext2" || f.fsType == "ext3" || f.fsType == "ext4";
    if (ext) {
        // A folder or attribute block freed by the removal is never written to its place again
        // (jbd2 revokes it, and without a journal it is dropped): whatever version last reached
        // the disk stays there, and that may be the one with the original names and values (a
        // sync after they were made wrote it). syncfs writes the renamed folders and the
        // replaced values there now.
        UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (fd) ::syncfs(fd.get());
    }
    if (f.jbd2 || f.xfsLog || keepsDeletedEntries(f.fsType)) {
        run_.namesShreddedIn.push_back(
            RunState::NamesInJournal{folder, f.device, f.mountPoint, f.fsType, attributeValues});
    }
}

void JournalStep::kept(KeptIn where, const std::string& mountPoint, const std::string& title) {
    const std::size_t before = run_.report.keptMetadata.size();
    run_.report.noteKept(KeptMetadata{mountPoint, where});
    if (run_.report.keptMetadata.size() == before) return;
    context_.log(keptText(where, title));
    if (run_.leftUndone.empty())
        run_.leftUndone.push_back(LeftUndone{LeftUndone::Kind::Kept, {title}, 0, where});
}

WrapResult JournalStep::wrap(const JournalFacts& facts, const std::string& folder, const std::string& title,
                             std::optional<std::chrono::nanoseconds> budget, bool cancellable) {
    context_.log("Journal shredding begin for: " + title);
    context_.showActivity(Activity{
        facts.xfsLog ? Activity::Kind::OverwritingLog : Activity::Kind::OverwritingJournal, title, {}});
    run_.progress.beginJournal(facts.blocks * facts.blockSize, title);
    context_.showProgress(journalRecord(0, facts, run_.progress));
    WrapRequest request = wrapRequestFor(facts, folder);
    request.budget = budget;
    if (cancellable) request.cancelled = [this] { return context_.freeSpace().cancelRequested(); };
    request.progress = [this, &facts](std::int64_t committed) {
        context_.showProgress(journalRecord(committed, facts, run_.progress));
    };
    WrapResult result = wrapJournal(request);
    run_.progress.endJournal();
    switch (result.outcome) {
        case WrapOutcome::Wrapped:
            context_.log("Journal shredding end for: " + title);
            break;
        case WrapOutcome::Failed:
            context_.log("Journal shredding failed for: " + title + ": " + result.error.message +
                         (result.error.code ? ": " + errorText(result.error.code) : std::string()));
            break;
        case WrapOutcome::OverBudget:
        case WrapOutcome::Cancelled:
            break;
    }
    return result;
}

void JournalStep::namesMayRemain(const std::string& mountPoint, const std::string& title) {
    context_.log(namesMayRemainText(title));
    auto& volumes = run_.report.namesInJournal;
    if (std::find(volumes.begin(), volumes.end(), mountPoint) == volumes.end()) volumes.push_back(mountPoint);
}

void JournalStep::afterFill(const std::string& entry) {
    const auto facts = context_.journalOf(entry);
    if (!facts) return;
    const std::string title = context_.volumeTitle(entry);
    if (facts.value().fsType == "btrfs") {
        kept(KeptIn::Metadata, facts.value().mountPoint, title);
        return;
    }
    if (!facts.value().jbd2 && !facts.value().xfsLog) return;
    const auto leftInJournal = [&] {
        namesMayRemain(facts.value().mountPoint, title);
        if (run_.leftUndone.empty())
            run_.leftUndone.push_back(LeftUndone{LeftUndone::Kind::NamesMayRemain, {title}, 0});
    };
    // Set by this volume's fill; the next volume of the list starts afresh.
    if (std::exchange(run_.freeSpaceCancelled, false)) {
        // The user stopped the fill; the journal's turn is stopped with it.
        leftInJournal();
        return;
    }
    if (facts.value().blocks == 0) {
        run_.report.noteProblem(ShredProblem{facts.value().mountPoint, kJournalNotOverwritten, 0,
                                             "the size of its journal could not be found"});
        leftInJournal();
        return;
    }

    // Part of the fill for the cancel button, which stops it as it stops the fill: a cancel
    // request exists only while it runs.
    context_.freeSpace().stepStarted();
    context_.showCancelEnabled(true);
    const WrapResult result = wrap(facts.value(), entry, title, std::nullopt, true);
    context_.freeSpace().stepEnded();
    context_.showCancelEnabled(false);

    if (result.outcome == WrapOutcome::Wrapped) return;
    if (result.outcome != WrapOutcome::Cancelled) {
        run_.report.noteProblem(
            ShredProblem{facts.value().mountPoint, kJournalNotOverwritten, result.error.code,
                         result.error.code ? errorText(result.error.code) : result.error.message});
    }
    leftInJournal();
}

std::optional<LeftUndone> JournalStep::afterItems() {
    std::vector<std::uint64_t> done;
    std::vector<std::string> left;
    for (const RunState::NamesInJournal& note : run_.namesShreddedIn) {
        const std::string title = context_.volumeTitle(note.mountPoint);
        if (note.fsType == "xfs") {
            // Its log could be wrapped as a journal is, but the freed folder blocks would keep
            // the old names all the same: both wait for the volume's free space.
            kept(KeptIn::FreeSpace, note.mountPoint, title);
            if (note.attributeValues) kept(KeptIn::FreedInodes, note.mountPoint, title);
            continue;
        }
        if (keepsDeletedEntries(note.fsType)) {
            kept(KeptIn::DeletedEntries, note.mountPoint, title);
            continue;
        }
        if (std::find(done.begin(), done.end(), note.device) != done.end()) continue;
        done.push_back(note.device);
        wrapJbd2AfterItems(note, left);
    }
    run_.namesShreddedIn.clear();
    if (left.empty()) return std::nullopt;
    return LeftUndone{LeftUndone::Kind::NamesMayRemain, std::move(left), 0};
}

void JournalStep::wrapJbd2AfterItems(const RunState::NamesInJournal& note, std::vector<std::string>& left) {
    {
        // Any folder of the run on that file system that is still there will do: a later item
        // of the run may have been the folder of an earlier one.
        std::optional<std::string> usable;
        for (const RunState::NamesInJournal& other : run_.namesShreddedIn) {
            struct stat st {};
            if (other.device == note.device && ::stat(other.folder.c_str(), &st) == 0 &&
                S_ISDIR(st.st_mode) && st.st_dev == note.device) {
                usable = other.folder;
                break;
            }
        }
        const auto facts = usable ? context_.journalOf(*usable) : Result<JournalFacts>(Error{ENOENT, ""});
        const std::string title = context_.volumeTitle(note.mountPoint);
        const bool wrapped = facts && facts.value().jbd2 && facts.value().blocks > 0 &&
                             wrap(facts.value(), *usable, title, context_.journalBudget(), false).outcome ==
                                 WrapOutcome::Wrapped;
        if (!wrapped) {
            namesMayRemain(note.mountPoint, title);
            left.push_back(title);
        }
    }
}

}  // namespace korvane
