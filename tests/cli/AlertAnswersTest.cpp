// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "cli/AlertAnswers.h"

namespace korvane::cli {
namespace {

// The engine's alerts, by the shape of their buttons.
const EngineAlert kConfirm{"Confirm", "Are you sure you want to shred this item: /x ?", "No", "Yes",
                           "Yes to all"};
const EngineAlert kConfirmFreespace{
    "Confirm", "Are you sure you want to shred the FREE SPACE on this item: V ?", "No", "Yes", ""};
const EngineAlert kFileError{"Korvane", "File Operation Error: 13 with file: /x", "Proceed", "Stop", ""};
const EngineAlert kNameFailed{"Korvane", "Filename Shredding Failed, ...", "Stop", "", ""};
const EngineAlert kKestraven{"Kestraven(TM)", "The item, /k, cannot be shredded ...", "OK", "", ""};

struct Typed {
    std::string line;
    std::optional<int> answer;
};

TEST(AlertAnswers, TypedLinesNameButtonsByNumberTitleOrItsStart) {
    const auto buttons = alertButtons(kConfirm);
    const Typed rows[] = {
        {"", kAlertOk},           {"  ", kAlertOk},        {"1", kAlertOk},
        {"2", kAlertCancel},      {"3", kAlertOther},      {"4", std::nullopt},
        {"0", std::nullopt},      {"No", kAlertOk},        {"no", kAlertOk},
        {"n", kAlertOk},          {"YES", kAlertCancel},   {"y", kAlertCancel},
        {"ye", kAlertCancel},     {"yes to", kAlertOther}, {"Yes to all", kAlertOther},
        {" yes\r", kAlertCancel}, {"maybe", std::nullopt}, {"yess", std::nullopt},
        {"-1", std::nullopt},
    };
    for (const Typed& row : rows)
        EXPECT_EQ(answerForTypedLine(buttons, row.line), row.answer) << '"' << row.line << '"';
}

TEST(AlertAnswers, YesWhereOfferedElseTheDefault) {
    EXPECT_EQ(assumedYesAnswer(alertButtons(kConfirm)), kAlertOther);  // "Yes to all"
    EXPECT_EQ(assumedYesAnswer(alertButtons(kConfirmFreespace)), kAlertCancel);
    EXPECT_EQ(assumedYesAnswer(alertButtons(kFileError)), kAlertOk);  // "Proceed", the default
    EXPECT_EQ(assumedYesAnswer(alertButtons(kKestraven)), kAlertOk);
}

TEST(AlertAnswers, AnInterruptAnswersWhatDestroysNothingMore) {
    EXPECT_EQ(interruptedAnswer(alertButtons(kConfirm)), kAlertOk);        // "No"
    EXPECT_EQ(interruptedAnswer(alertButtons(kFileError)), kAlertCancel);  // "Stop"
    EXPECT_EQ(interruptedAnswer(alertButtons(kNameFailed)), kAlertOk);     // its only button
}

TEST(AlertAnswers, TextShowsTitleMessageAndButtonsExactly) {
    EXPECT_EQ(alertText(kConfirm),
              "== Confirm ==\nAre you sure you want to shred this item: /x ?\n"
              "  1) No (default)\n  2) Yes\n  3) Yes to all\n");
    EXPECT_EQ(alertText(kKestraven), "== Kestraven(TM) ==\nThe item, /k, cannot be shredded ...\n  1) OK\n");
    EXPECT_FALSE(asksQuestion(alertButtons(kNameFailed)));
    EXPECT_TRUE(asksQuestion(alertButtons(kFileError)));
}

}  // namespace
}  // namespace korvane::cli
