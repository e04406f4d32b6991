// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The windows' words for the engine's questions: each question's alert, title, message and
// buttons, with the answer each button gives. The buttons are listed in the order the alert
// ranks them: the default first, then the second, then a third that stands apart.

#include <string>
#include <vector>

#include "shred/Question.h"

namespace korvane::desktop {

struct AlertButton {
    std::string text;
    Answer answer;
};

struct AlertTexts {
    std::string title;  // empty: the message alone
    std::string message;
    std::vector<AlertButton> buttons;  // at least one
};

AlertTexts questionTexts(const Question& question);

}  // namespace korvane::desktop
