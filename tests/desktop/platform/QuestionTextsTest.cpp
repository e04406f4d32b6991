// SPDX-License-Identifier: GPL-3.0-or-later
// The windows ask the engine's questions in exactly these words: what people have read before,
// and what they compare.
#include <gtest/gtest.h>
#include <unistd.h>

#include "desktop/platform/QuestionTexts.h"
#include "support/TempDir.h"

namespace korvane::desktop {
namespace {

// Paragraph placed before the confirm question when the subject is a symbolic link on disk. Its
// trailing blank line separates it from the question.
constexpr const char* kLink =
    "This item is a symbolic link: the link itself will be shredded, and the item it points to is left as "
    "it is.  Look carefully at the name of the item before confirming.  To shred the item it points to, "
    "add that item itself.\n\n";
// Paragraph placed first when the question's solidState flag is set. The literal is split only to
// keep the source lines short; the double spaces and breaks are part of the expected text.
constexpr const char* kSolidState =
    "This item is on an SSD.  Overwriting individual items on SSD, due to the physical design of SSD, may "
    "not "
    "work.  You should trash the item, empty the trash, and then shred the disk free space, which does work "
    "on "
    "SSD, instead.\n\n";

// One expected wording: the question, the title, the full message and the button texts in the
// order shown.
struct TextRow {
    const char* name;
    Question question;
    const char* title;
    std::string message;
    std::vector<std::string> buttons;
};

// Lets gtest report a failing row by its name.
void PrintTo(const TextRow& row, std::ostream* os) { *os << row.name; }

// A confirm question for a fixed path whose SSD flag and optional copy-on-write file-system name
// select extra paragraphs. With "btrfs" given, the expected text shows that name in parentheses.
Question confirm(bool ssd, std::optional<std::string> cow) {
    Question q(Question::Kind::ConfirmItem, "/home/u/a.txt");
    q.solidState = ssd;
    q.copyOnWrite = std::move(cow);
    return q;
}

// A protected-folder question whose rule selects one of three messages, all with the same title
// and a single OK button.
Question refusal(ProtectedRule rule) {
    Question q(Question::Kind::ProtectedFolder, "/k/x");
    q.rule = rule;
    return q;
}

// A removal failure whose reason appears in the message between "File Operation Error:" and "with
// file:", followed by the subject path.
Question removal() {
    Question q(Question::Kind::RemovalFailed, "/d/Korvane X Items (1)/QzWb3");
    q.reason = "Permission denied";
    return q;
}

// The question that ends every confirm message; note the space before the question mark.
const std::string kSure = "Are you sure you want to shred this item: /home/u/a.txt ?";
// Copy-on-write paragraph. In the ConfirmBoth row it follows the SSD paragraph and comes before
// kSure, so the three parts join in that order.
const std::string kCow =
    "This item is on a copy-on-write file system (btrfs).  Overwriting an item there writes new blocks and "
    "leaves its old data where it was until the file system reuses them.  You should trash the item, empty "
    "the "
    "trash, and then shred the disk free space instead.\n\n";

// Checks every wording against the question's kind and flags, with no file on disk except where
// noted.
class QuestionWords : public ::testing::TestWithParam<TextRow> {};

// Compares the title, the message and the button texts exactly, then checks that the first
// button's answer is defaultAnswer for the kind.
TEST_P(QuestionWords, AreTheWindowsOwn) {
    const TextRow& row = GetParam();
    const AlertTexts texts = questionTexts(row.question);
    EXPECT_EQ(texts.title, row.title);
    EXPECT_EQ(texts.message, row.message);
    std::vector<std::string> buttons;
    for (const AlertButton& b : texts.buttons) buttons.push_back(b.text);
    EXPECT_EQ(buttons, row.buttons);
    // Keeping the default answer first is what lets the alert tests treat the first listed button
    // as the one Escape gives.
    EXPECT_EQ(texts.buttons.front().answer, defaultAnswer(row.question.kind))
        << "the default button comes first";
}

// Covers every kind, including each ProtectedRule and each combination of confirm flags; for
// example, ConfirmSolidState expects kSolidState followed directly by kSure.
INSTANTIATE_TEST_SUITE_P(
    Rows, QuestionWords,
    ::testing::Values(
        TextRow{"Confirm", confirm(false, {}), "Confirm", kSure, {"No", "Yes", "Yes to all"}},
        TextRow{"ConfirmSolidState",
                confirm(true, {}),
                "Confirm",
                std::string(kSolidState) + kSure,
                {"No", "Yes", "Yes to all"}},
        TextRow{"ConfirmBoth",
                confirm(true, "btrfs"),
                "Confirm",
                std::string(kSolidState) + kCow + kSure,
                {"No", "Yes", "Yes to all"}},
        TextRow{
            "FreeSpace",
            Question(Question::Kind::ConfirmFreeSpace, "Data"),
            "Confirm",
            "If you are shredding the free space on the startup volume /, it is normal for the file manager "
            "to display a warning telling you that the disk is getting full.  It is safe to ignore that "
            "warning.\n\nAre you sure you want to shred the FREE SPACE on this item: Data ?",
            {"No", "Yes"}},
        TextRow{"CancelFill",
                Question(Question::Kind::ConfirmCancelFill, "Data"),
                "Confirm",
                "Are you sure you want to Cancel free space shredding on this item: Data ?",
                {"No", "Yes"}},
        TextRow{"Removal",
                removal(),
                "Korvane",
                "File Operation Error: Permission denied with file: /d/Korvane X Items (1)/QzWb3",
                {"Proceed", "Stop"}},
        TextRow{"IsProtected",
                refusal(ProtectedRule::IsProtected),
                "Kestraven(TM)",
                "The item, /k/x, cannot be shredded because it is a Kestraven folder.  To shred this item, "
                "rename "
                "the Kestraven folder.",
                {"OK"}},
        TextRow{"InProtected",
                refusal(ProtectedRule::InProtected),
                "Kestraven(TM)",
                "The item, /k/x, cannot be shredded because it is in a Kestraven folder.  To shred this "
                "item, move "
                "it out of the Kestraven folder.",
                {"OK"}},
        TextRow{
            "ContainsProtected",
            refusal(ProtectedRule::ContainsProtected),
            "Kestraven(TM)",
            "The item, /k/x, cannot be shredded because it contains a Kestraven folder.  To shred this item, "
            "move the Kestraven folder.",
            {"OK"}},
        TextRow{
            "NameShreddingFailed",
            Question(Question::Kind::NameShreddingFailed),
            "Korvane",
            "Filename Shredding Failed, please check to see if you have permission to write to the selected "
            "item and that it is not in use.",
            {"Stop"}},
        TextRow{
            "InProgress",
            Question(Question::Kind::FillInProgress, "Data"),
            "In Progress",
            "Free space shredding is already in progress.  You must wait until the task completes for this "
            "item: Data",
            {"OK"}},
        TextRow{"NoAccess",
                Question(Question::Kind::NoAccessForFill, "Data"),
                "No Access",
                "You do not have permission (perhaps this is a read only volume) to shred free space on this "
                "item: "
                "Data",
                {"OK"}}),
    [](const auto& row) { return std::string(row.param.name); });

// The link paragraph only where the item is a symbolic link, which the run removes as a link.
TEST(QuestionWords, ALinkIsSaidToBeALink) {
    // A real link in a temporary folder is needed because the link paragraph depends on the item
    // on disk, not on a flag in the question.
    korvane::test::TempDir dir;
    const std::string link = dir / "to-notes";
    // The target does not need to exist; the link is examined as a link, not followed.
    ASSERT_EQ(::symlink("/home/u/notes.txt", link.c_str()), 0);
    Question q(Question::Kind::ConfirmItem, link);
    EXPECT_EQ(questionTexts(q).message,
              kLink + std::string("Are you sure you want to shred this item: ") + link + " ?");
    // The folder itself is not a link, so the same question gives the plain wording.
    q.subject = dir.path();
    EXPECT_EQ(questionTexts(q).message.find("symbolic link"), std::string::npos) << "a folder is no link";
}

}  // namespace
}  // namespace korvane::desktop
