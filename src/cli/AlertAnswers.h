// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How an engine alert is answered on a terminal: its buttons in order, what a typed answer
// means, and the answer taken when nobody is asked.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "run/EnginePorts.h"

namespace korvane::cli {

struct AlertButton {
    std::string title;
    int answer;  // kAlertOk, kAlertCancel or kAlertOther
};

// The alert's buttons as the windows show them: the default ("ok") first, then "cancel" and
// "other"; a button with an empty title does not exist.
std::vector<AlertButton> alertButtons(const EngineAlert& alert);

// An alert with more than one button asks a question; with one it only tells.
inline bool asksQuestion(const std::vector<AlertButton>& buttons) { return buttons.size() > 1; }

// The title of the button that gives answer ("" when there is none).
std::string buttonTitle(const std::vector<AlertButton>& buttons, int answer);

// What a line typed at the prompt means: empty is the default button; a number counts the
// buttons from 1; otherwise a button's title, or the start of one, in any letter case. When
// the start fits several titles the shortest wins ("y" is "Yes", not "Yes to all").
// nullopt when the line names no button.
std::optional<int> answerForTypedLine(const std::vector<AlertButton>& buttons, std::string_view line);

// --yes: "Yes to all" where offered, else "Yes"; an alert without either takes its default.
int assumedYesAnswer(const std::vector<AlertButton>& buttons);

// After an interrupt nothing more is to be destroyed: "No" or "Stop" where offered, else the
// default.
int interruptedAnswer(const std::vector<AlertButton>& buttons);

// The alert as the terminal shows it: the title, the message as it is, and the buttons with the
// default marked, each on its own lines.
std::string alertText(const EngineAlert& alert);

}  // namespace korvane::cli
