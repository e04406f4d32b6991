// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "cli/AlertAnswers.h"

namespace korvane::cli {
namespace {

// Builds a question of the given kind about the path "/x" and returns its text, whose buttons the
// tests then answer.
QuestionText asked(Question::Kind kind) { return questionText(Question(kind, "/x")); }

struct Typed {
    std::string line;
    std::optional<Answer> answer;
};

// An empty or blank line picks the first button, here No. Numbers are 1-based positions, so with
// three buttons "4", "0" and "-1" match nothing. A title, or any start of one, matches in any
// case, and blanks and a CR around the line are dropped. Where a start fits two titles, as "y" and
// "ye" do, the earlier button, Yes, is expected. "yess" runs past every title.
TEST(AlertAnswers, TypedLinesNameButtonsByNumberTitleOrItsStart) {
    const auto buttons = asked(Question::Kind::ConfirmItem).buttons;
    const Typed rows[] = {
        {"", Answer::No},        {"  ", Answer::No},           {"1", Answer::No},
        {"2", Answer::Yes},      {"3", Answer::YesToAll},      {"4", std::nullopt},
        {"0", std::nullopt},     {"No", Answer::No},           {"no", Answer::No},
        {"n", Answer::No},       {"YES", Answer::Yes},         {"y", Answer::Yes},
        {"ye", Answer::Yes},     {"yes to", Answer::YesToAll}, {"Yes to all", Answer::YesToAll},
        {" yes\r", Answer::Yes}, {"maybe", std::nullopt},      {"yess", std::nullopt},
        {"-1", std::nullopt},
    };
    // The line is printed in quotes on failure so that blanks and a CR can be seen.
    for (const Typed& row : rows)
        EXPECT_EQ(answerForTypedLine(buttons, row.line), row.answer) << '"' << row.line << '"';
}

// --yes, and an interrupt, by the kind of question: --yes goes on wherever it can, an interrupt
// destroys nothing more; a notice keeps its only button either way.
TEST(AlertAnswers, YesAndInterruptAnswerEachKind) {
    // What --yes assumes for a kind, and what an interrupt answers for it.
    struct Row {
        Question::Kind kind;
        Answer yes;
        Answer interrupted;
    };
    const Row rows[] = {
        {Question::Kind::ConfirmItem, Answer::YesToAll, Answer::No},
        {Question::Kind::ConfirmFreeSpace, Answer::Yes, Answer::No},
        {Question::Kind::ConfirmCancelFill, Answer::Yes, Answer::No},
        {Question::Kind::RemovalFailed, Answer::Yes, Answer::No},
        {Question::Kind::ProtectedFolder, Answer::Yes, Answer::Yes},
        {Question::Kind::NameShreddingFailed, Answer::Yes, Answer::Yes},
    };
    // For every kind, asking a question must be the opposite of being a notice, and the first
    // button must carry the kind's default answer.
    for (const Row& row : rows) {
        const auto buttons = asked(row.kind).buttons;
        EXPECT_EQ(assumedYesAnswer(buttons), row.yes) << static_cast<int>(row.kind);
        EXPECT_EQ(interruptedAnswer(buttons), row.interrupted) << static_cast<int>(row.kind);
        EXPECT_EQ(asksQuestion(buttons), !isNotice(row.kind)) << static_cast<int>(row.kind);
        EXPECT_EQ(buttons.front().answer, defaultAnswer(row.kind)) << "the default comes first";
    }
}

// The title sits between "== " marks, the message follows, and each button is numbered from 1 with
// a two-blank indent. "(default)" marks the first button when there are several; the lone OK
// carries no mark.
TEST(AlertAnswers, TextShowsTitleMessageAndButtonsExactly) {
    EXPECT_EQ(alertText({"Shred this item?", "Shred /x?", {{"No", Answer::No}, {"Yes", Answer::Yes}}}),
              "== Shred this item? ==\nShred /x?\n  1) No (default)\n  2) Yes\n");
    EXPECT_EQ(alertText({"Protected folder", "/k", {{"OK", Answer::Yes}}}),
              "== Protected folder ==\n/k\n  1) OK\n");
}

// The command line's own words: no windows' menus, buttons or product names, and every question
// says the option that answers it.
TEST(AlertAnswers, QuestionsUseTheCommandLinesOwnWords) {
    // All eight kinds are checked with solidState and copyOnWrite set, so any wording that depends
    // on them is checked as well.
    for (Question::Kind kind :
         {Question::Kind::ConfirmItem, Question::Kind::ConfirmFreeSpace, Question::Kind::ConfirmCancelFill,
          Question::Kind::RemovalFailed, Question::Kind::ProtectedFolder, Question::Kind::NameShreddingFailed,
          Question::Kind::FillInProgress, Question::Kind::NoAccessForFill}) {
        Question q(kind, "/x");
        q.solidState = true;
        q.copyOnWrite = "btrfs";
        const QuestionText text = questionText(q);
        // None of these words may appear in the title or the message.
        for (const char* word : {"Kestraven", "Dovrel", "Finder", "Preferences", "menu", "button", "Korvane"})
            EXPECT_EQ((text.title + text.message).find(word), std::string::npos)
                << word << " in " << text.message;
        // Every kind that is not a notice, except ConfirmCancelFill, must name the --yes option in
        // its message.
        if (!isNotice(kind) && kind != Question::Kind::ConfirmCancelFill) {
            EXPECT_NE(text.message.find("--yes"), std::string::npos) << text.message;
        }
    }
}

}  // namespace
}  // namespace korvane::cli
