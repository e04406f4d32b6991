// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/AlertAnswers.h"

#include <cctype>
#include <charconv>

namespace korvane::cli {
namespace {

// Each char is passed to tolower as unsigned char, because tolower is undefined for negative
// values other than EOF. The length of the text does not change.
std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

bool offers(const std::vector<AlertButton>& buttons, Answer answer) {
    for (const auto& b : buttons)
        if (b.answer == answer) return true;
    return false;
}

}  // namespace

std::string buttonTitle(const std::vector<AlertButton>& buttons, Answer answer) {
    for (const auto& b : buttons)
        if (b.answer == answer) return b.title;
    return {};
}

// An empty line chooses the first button, which is the default. A line that is a whole number
// picks a button by its 1-based position; a number out of range gives nullopt. Anything else is
// matched against titles without regard to case: an exact match wins, and otherwise the shortest
// title that starts with the text wins, so "y" against "Yes" and "Yes to All" chooses "Yes".
std::optional<Answer> answerForTypedLine(const std::vector<AlertButton>& buttons, std::string_view line) {
    const std::string_view typed = trimmed(line);
    if (typed.empty()) return buttons.front().answer;

    std::size_t number = 0;
    const auto [end, ec] = std::from_chars(typed.data(), typed.data() + typed.size(), number);
    // Text such as "2x" fails the end check and falls through to matching by title.
    if (ec == std::errc() && end == typed.data() + typed.size()) {
        if (number >= 1 && number <= buttons.size()) return buttons[number - 1].answer;
        return std::nullopt;
    }

    const std::string wanted = lowered(typed);
    const AlertButton* best = nullptr;
    for (const auto& b : buttons) {
        const std::string title = lowered(b.title);
        if (title == wanted) return b.answer;
        if (title.compare(0, wanted.size(), wanted) == 0 && (!best || b.title.size() < best->title.size()))
            best = &b;
    }
    if (best) return best->answer;
    return std::nullopt;
}

// Yes to All is preferred when it is offered. An alert that asks no question takes its first
// button, and a question takes Yes if it is offered, otherwise its first button.
Answer assumedYesAnswer(const std::vector<AlertButton>& buttons) {
    if (offers(buttons, Answer::YesToAll)) return Answer::YesToAll;
    if (!asksQuestion(buttons)) return buttons.front().answer;
    if (offers(buttons, Answer::Yes)) return Answer::Yes;
    return buttons.front().answer;
}

// No when it is offered, otherwise the first button.
Answer interruptedAnswer(const std::vector<AlertButton>& buttons) {
    if (offers(buttons, Answer::No)) return Answer::No;
    return buttons.front().answer;
}

// For example, title "T", message "M" and the buttons Yes and No give "== T ==\nM\n  1) Yes
// (default)\n  2) No\n"; "(default)" appears only when the buttons ask a question.
std::string alertText(const QuestionText& question) {
    const auto& buttons = question.buttons;
    std::string text = "== " + question.title + " ==\n" + question.message + "\n";
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        text += "  " + std::to_string(i + 1) + ") " + buttons[i].title;
        if (i == 0 && asksQuestion(buttons)) text += " (default)";
        text += '\n';
    }
    return text;
}

}  // namespace korvane::cli
