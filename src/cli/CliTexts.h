// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command line's own words for what the engine asks, shows and reports: one place, so that
// they can be read and changed together. Each question says what is at stake and which option
// answers it; none names the windows' menus, buttons or panels.

#include <string>
#include <vector>

#include "log/LogView.h"
#include "shred/Activity.h"
#include "shred/Question.h"

namespace korvane::cli {

struct AlertButton {
    std::string title;
    Answer answer;
};

// A question on the terminal: a heading, the message, and the buttons in the order they are
// offered, the default first.
struct QuestionText {
    std::string title;
    std::string message;
    std::vector<AlertButton> buttons;
};

QuestionText questionText(const Question& question);

// The status line's words for what a run is doing.
std::string activityText(const Activity& activity);

// A closed log that could not be written to its file.
std::string logWriteFailureText(const LogWriteFailure& failure);

// `korvane log` when there is no log to show.
std::string logNoticeText(LogNotice notice);

}  // namespace korvane::cli
