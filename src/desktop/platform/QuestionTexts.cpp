// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/platform/QuestionTexts.h"

#include <sys/stat.h>

namespace korvane::desktop {
namespace {

// The no button comes first wherever it appears, and the first button is the alert's default,
// which Escape also presses. Every confirmation therefore answers No unless a person picks Yes.
const AlertButton kNo{"No", Answer::No};
const AlertButton kYes{"Yes", Answer::Yes};

// Said only where the item is a symbolic link: the run removes the link as a link and leaves what
// it points to untouched, never following it.
constexpr const char* kLinkParagraph =
    "This item is a symbolic link: the link itself will be shredded, and the item it points to is left as "
    "it is.  Look carefully at the name of the item before confirming.  To shred the item it points to, "
    "add that item itself.\n\n";

// Looked at as the question is asked, just before the run goes on with the item.
bool isSymbolicLink(const std::string& path) {
    // lstat looks at the path itself, not at what it points to. A path that cannot be looked at,
    // such as one already gone, counts as no link, and the link paragraph is left out.
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// In the confirmation this paragraph comes after the link paragraph and before the copy-on-write
// paragraph, all of them ahead of the question itself.
constexpr const char* kSolidStateParagraph =
    "This item is on an SSD.  Overwriting individual items on SSD, due to the physical design of SSD, may "
    "not "
    "work.  You should trash the item, empty the trash, and then shred the disk free space, which does work "
    "on "
    "SSD, instead.\n\n";

// Our own words, after the solid-state paragraph where both hold.
std::string copyOnWriteParagraph(const std::string& fileSystem) {
    // The file system's name is put inside the parentheses just as it is given.
    return "This item is on a copy-on-write file system (" + fileSystem +
           ").  Overwriting an item there writes new blocks and leaves its old data where it was until the "
           "file "
           "system reuses them.  You should trash the item, empty the trash, and then shred the disk free "
           "space "
           "instead.\n\n";
}

// Each rule says where the protected folder lies relative to the item. ContainsProtected, and any
// value the switch does not list, reach the final return below.
std::string protectedFolderMessage(ProtectedRule rule, const std::string& item) {
    switch (rule) {
        case ProtectedRule::IsProtected:
            return "The item, " + item +
                   ", cannot be shredded because it is a Kestraven folder.  To shred this item, rename the "
                   "Kestraven folder.";
        case ProtectedRule::InProtected:
            return "The item, " + item +
                   ", cannot be shredded because it is in a Kestraven folder.  To shred this item, move it "
                   "out of "
                   "the Kestraven folder.";
        case ProtectedRule::ContainsProtected:
            break;
    }
    return "The item, " + item +
           ", cannot be shredded because it contains a Kestraven folder.  To shred this item, move the "
           "Kestraven "
           "folder.";
}

}  // namespace

AlertTexts questionTexts(const Question& q) {
    switch (q.kind) {
        // Buttons are No (the default), Yes, then "Yes to all" set apart. For example, a symbolic
        // link on a solid-state copy-on-write volume gets all three paragraphs in that order, then
        // the question.
        case Question::Kind::ConfirmItem:
            return {"Confirm",
                    std::string(isSymbolicLink(q.subject) ? kLinkParagraph : "") +
                        std::string(q.solidState ? kSolidStateParagraph : "") +
                        (q.copyOnWrite ? copyOnWriteParagraph(*q.copyOnWrite) : std::string()) +
                        "Are you sure you want to shred this item: " + q.subject + " ?",
                    {kNo, kYes, {"Yes to all", Answer::YesToAll}}};
        case Question::Kind::ConfirmFreeSpace:
            return {"Confirm",
                    "If you are shredding the free space on the startup volume /, it is normal for the file "
                    "manager to display a warning telling you that the disk is getting full.  It is safe to "
                    "ignore that warning.\n\nAre you sure you want to shred the FREE SPACE on this item: " +
                        q.subject + " ?",
                    {kNo, kYes}};
        case Question::Kind::ConfirmCancelFill:
            return {"Confirm",
                    "Are you sure you want to Cancel free space shredding on this item: " + q.subject + " ?",
                    {kNo, kYes}};
        // Here "Proceed" is first, so it is the default and Escape proceeds. It answers Yes and
        // "Stop" answers No.
        case Question::Kind::RemovalFailed:
            return {"Korvane",
                    "File Operation Error: " + q.reason + " with file: " + q.subject,
                    {{"Proceed", Answer::Yes}, {"Stop", Answer::No}}};
        case Question::Kind::ProtectedFolder:
            // Single-button alerts answer Yes whichever way they are closed, because their one
            // button is also the default.
            return {"Kestraven(TM)", protectedFolderMessage(q.rule, q.subject), {{"OK", Answer::Yes}}};
        case Question::Kind::NameShreddingFailed:
            // The message names no item: q.subject is not used for this kind.
            return {"Korvane",
                    "Filename Shredding Failed, please check to see if you have permission to write to the "
                    "selected item and that it is not in use.",
                    {{"Stop", Answer::Yes}}};
        case Question::Kind::FillInProgress:
            return {
                "In Progress",
                "Free space shredding is already in progress.  You must wait until the task completes for "
                "this item: " +
                    q.subject,
                {{"OK", Answer::Yes}}};
        case Question::Kind::NoAccessForFill:
            return {
                "No Access",
                "You do not have permission (perhaps this is a read only volume) to shred free space on this "
                "item: " +
                    q.subject,
                {{"OK", Answer::Yes}}};
    }
    // Reached only for a kind the switch does not list. The subject alone is shown under the
    // program's title, with one OK button.
    return {"Korvane", q.subject, {{"OK", Answer::Yes}}};
}

}  // namespace korvane::desktop
