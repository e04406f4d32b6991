// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CliTexts.h"

#include "cli/ShellQuote.h"
#include "platform/PathAt.h"
#include "volumes/FreeBytes.h"

namespace korvane::cli {
namespace {

// The buttons several questions share; kOk gives the same answer as kYes, so a one-button notice
// that is answered reads as a yes.
const AlertButton kNo{"No", Answer::No};
const AlertButton kYes{"Yes", Answer::Yes};
const AlertButton kOk{"OK", Answer::Yes};

// Puts separator only between parts, never before the first: {"/", "/home"} with ", " gives "/,
// /home", and no parts give "".
std::string joined(const std::vector<std::string>& parts, const char* separator) {
    std::string out;
    for (const std::string& part : parts) out += (out.empty() ? "" : separator) + part;
    return out;
}

// ContainsProtected and any value outside the three named rules reach the text after the switch.
std::string protectedMessage(ProtectedRule rule, const std::string& item) {
    switch (rule) {
        case ProtectedRule::IsProtected:
            return item +
                   " is a protected folder: a folder of that name is never shredded. Rename it to shred it.";
        case ProtectedRule::InProtected:
            return item +
                   " lies inside a protected folder, whose contents are never shredded. Move it out of "
                   "that folder to shred it.";
        case ProtectedRule::ContainsProtected:
            break;
    }
    return item +
           " holds a protected folder somewhere inside, which is never shredded. Move that folder out to "
           "shred the rest.";
}

}  // namespace

QuestionText questionText(const Question& given) {
    // Names as the shell quotes them: a name with a blank, a line end or an escape sequence is
    // still one pasteable word, and cannot drive the terminal.
    Question q = given;
    // Only the subject is quoted; q.reason and q.copyOnWrite go into the messages as given.
    q.subject = shellQuoted(given.subject);
    switch (q.kind) {
        // No is listed first, so an empty typed line or an unanswered question does not shred.
        case Question::Kind::ConfirmItem: {
            std::string message = "Shred " + q.subject +
                                  "? Its data is overwritten, its names are destroyed and it is removed: it "
                                  "cannot be recovered.";
            // The solid-state and copy-on-write notes are separate lines, so an item on both kinds
            // of volume gets both.
            if (q.solidState)
                message +=
                    "\nIt lies on a solid-state disk, which may keep copies of its old blocks where no "
                    "overwrite reaches: shred the volume's free space afterwards (korvane freespace).";
            if (q.copyOnWrite)
                message += "\nIt lies on a copy-on-write file system (" + *q.copyOnWrite +
                           ") that writes new blocks and keeps the old ones until it reuses them: shred the "
                           "volume's free space afterwards (korvane freespace).";
            message += "\n--yes answers Yes to all.";
            // Only this question offers Yes to all, which is what --yes takes here; the free-space
            // question offers only No and Yes.
            return {"Shred this item?", message, {kNo, kYes, {"Yes to all", Answer::YesToAll}}};
        }
        case Question::Kind::ConfirmFreeSpace:
            return {"Shred free space?",
                    "Fill the free space of " + q.subject +
                        " with overwritten files until the volume is full, then delete them? Other programs "
                        "may find the volume full meanwhile.\n--yes answers Yes.",
                    {kNo, kYes}};
        case Question::Kind::ConfirmCancelFill:
            return {"Stop shredding free space?",
                    "Stop filling the free space of " + q.subject +
                        "? Its fill files are deleted; the free space not yet written keeps what it held.",
                    {kNo, kYes}};
        case Question::Kind::RemovalFailed:
            return {"Not removed",
                    q.subject + " could not be removed: " + q.reason +
                        ".\nGo on with the rest of the item, or stop here? --yes goes on.",
                    {{"Go on", Answer::Yes}, {"Stop", Answer::No}}};
        case Question::Kind::ProtectedFolder:
            // A single OK button makes this a notice, not a question: nothing the user types
            // changes the outcome.
            return {"Protected folder", protectedMessage(q.rule, q.subject) + " The run stops here.", {kOk}};
        case Question::Kind::NameShreddingFailed:
            return {
                "Names not shredded",
                "The names inside the item could not be shredded: check that you may write to it and that "
                "nothing else has it open. It was put back as it was.",
                {kOk}};
        case Question::Kind::FillInProgress:
            return {"Free space already being shredded",
                    "The free space of " + q.subject +
                        " is being shredded by another run; wait until it ends. The run stops here.",
                    {kOk}};
        case Question::Kind::NoAccessForFill:
            return {"No access",
                    "The free space of " + q.subject +
                        " cannot be shredded: its fill folder cannot be made or used there (a read-only "
                        "volume, or a folder of that name that is not yours).",
                    {kOk}};
    }
    // Reached only for a kind outside the cases above: an untitled notice that shows just the
    // quoted subject.
    return {"", q.subject, {kOk}};
}

namespace {

// DeletedEntries and any unnamed place reach the text after the switch.
std::string keptNote(KeptIn where, const std::string& volumes) {
    switch (where) {
        case KeptIn::FreeSpace:
            return "names may remain in the free space of " + volumes;
        case KeptIn::FreedInodes:
            return "attribute values may remain in the freed inodes of " + volumes;
        case KeptIn::Metadata:
            return "btrfs keeps names and small files inside the metadata of " + volumes;
        case KeptIn::DeletedEntries:
            break;
    }
    return "names may remain in deleted folder entries on " + volumes;
}

}  // namespace

std::string activityText(const Activity& activity) {
    switch (activity.kind) {
        case Activity::Kind::None:
            return {};
        case Activity::Kind::CheckingItem:
            return "checking for protected folders";
        case Activity::Kind::ShreddingNames:
            return "shredding names";
        case Activity::Kind::Overwriting:
            // The subject is shown as it is, without the shell quoting that questions apply.
            return activity.subject;
        case Activity::Kind::FillingFreeSpace:
            return "free space of " + activity.subject;
        case Activity::Kind::OverwritingJournal:
            return "overwriting the journal of " + activity.subject;
        case Activity::Kind::OverwritingLog:
            return "overwriting the log of " + activity.subject;
        // Ended and any kind not named above fall through to the list of what the run left undone.
        case Activity::Kind::Ended:
            break;
    }
    // One note for each left entry, in their order, joined with "; "; an empty list gives an empty
    // line.
    std::vector<std::string> notes;
    for (const LeftUndone& left : activity.left) {
        const std::string volumes = joined(left.volumes, ", ");
        switch (left.kind) {
            case LeftUndone::Kind::ReserveNotOverwritten:
                // For volumes {"/", "/home"} this reads "/, /home: " followed by the byte count
                // and the rest of the note.
                notes.push_back(volumes + ": " + byteCountText(left.bytes) +
                                " reserved for root not overwritten");
                break;
            case LeftUndone::Kind::Unreached:
                notes.push_back(volumes + ": " + byteCountText(left.bytes) + " of free space not reached");
                break;
            case LeftUndone::Kind::NamesMayRemain:
                notes.push_back("names may remain in the journal of " + volumes);
                break;
            case LeftUndone::Kind::Kept:
                notes.push_back(keptNote(left.where, volumes));
                break;
        }
    }
    return joined(notes, "; ");
}

std::string logWriteFailureText(const LogWriteFailure& f) {
    // A nonzero code is spelled out by errorText with the message in parentheses; a zero code
    // shows only the message.
    return "the activity log was not written to " + f.path + ": " +
           (f.code != 0 ? errorText(f.code) + " (" + f.message + ")" : f.message);
}

std::string logNoticeText(LogNotice notice) {
    switch (notice) {
        case LogNotice::None:
            return {};
        case LogNotice::Empty:
            return "the activity log is empty";
        case LogNotice::LoggingOffAtOpen:
        // Both ways of logging being off share the text after the switch, which names the setting
        // that turns it on.
        case LogNotice::LoggingOff:
            break;
    }
    return "the activity log is off; turn it on with: korvane settings ActivityLog yes";
}

}  // namespace korvane::cli
