// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How a question is answered on a terminal: what a typed answer means, and the answer taken
// when nobody is asked.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/CliTexts.h"

namespace korvane::cli {

// A question with more than one button asks; with one it only tells.
inline bool asksQuestion(const std::vector<AlertButton>& buttons) { return buttons.size() > 1; }

// The title of the button that gives answer ("" when there is none).
std::string buttonTitle(const std::vector<AlertButton>& buttons, Answer answer);

// What a line typed at the prompt means: empty is the default button; a number counts the
// buttons from 1; otherwise a button's title, or the start of one, in any letter case. When
// the start fits several titles the shortest wins ("y" is "Yes", not "Yes to all").
// nullopt when the line names no button.
std::optional<Answer> answerForTypedLine(const std::vector<AlertButton>& buttons, std::string_view line);

// --yes: "Yes to all" where offered, else "Yes"; a question without either takes its default.
Answer assumedYesAnswer(const std::vector<AlertButton>& buttons);

// After an interrupt nothing more is to be destroyed: "No" where offered, else the default.
Answer interruptedAnswer(const std::vector<AlertButton>& buttons);

// The question as the terminal shows it: the title, the message as it is, and the buttons with
// the default marked, each on its own lines.
std::string alertText(const QuestionText& question);

}  // namespace korvane::cli
