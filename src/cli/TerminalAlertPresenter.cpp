// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/TerminalAlertPresenter.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "cli/AlertAnswers.h"

namespace korvane::cli {

TerminalAlertPresenter::TerminalAlertPresenter(TerminalOutput& out, AnswerMode mode, int input,
                                               int interruptFd)
    : out_(out),
      mode_(mode),
      input_(input),
      inputIsTerminal_(::isatty(input) == 1),
      interruptFd_(interruptFd) {}

Answer TerminalAlertPresenter::ask(const Question& question) {
    const QuestionText text = questionText(question);
    const auto& buttons = text.buttons;
    // The alert is hidden only when quiet, --yes and a real question coincide, so the question is
    // answered silently.
    const bool shown = !(quiet_ && mode_ == AnswerMode::AssumeYes && asksQuestion(buttons));
    if (shown) out_.write(alertText(text));

    // The first button is the default, kept when the input is not a terminal or reaches its end.
    Answer answer = buttons.front().answer;
    std::string why;
    if (!asksQuestion(buttons)) {
        // Nothing to choose: the alert only tells.
    } else if (interrupted()) {
        answer = interruptedAnswer(buttons);
        why = " (interrupted)";
    } else if (mode_ == AnswerMode::AssumeYes) {
        answer = assumedYesAnswer(buttons);
        why = " (--yes)";
    } else if (!inputIsTerminal_) {
        why = " (standard input is not a terminal)";
    } else {
        for (;;) {
            out_.write("Answer [" + buttons.front().title + "]: ");
            std::string typed;
            const LineResult result = readLine(typed);
            if (result == LineResult::Interrupted) {
                out_.line("");
                answer = interruptedAnswer(buttons);
                why = " (interrupted)";
                break;
            }
            if (result == LineResult::EndOfInput) {
                out_.line("");
                why = " (end of input)";
                break;
            }
            // A line that matches no button gets a reminder and a new prompt, as often as needed.
            if (auto chosen = answerForTypedLine(buttons, typed)) {
                answer = *chosen;
                why.clear();
                break;
            }
            std::string choices;
            for (const auto& b : buttons) choices += (choices.empty() ? "" : ", ") + b.title;
            out_.line("Please answer " + choices + ", or press Enter for " + buttons.front().title + ".");
        }
    }
    const std::string title = buttonTitle(buttons, answer);
    if (shown) out_.line("Answer: " + title + why);
    return answer;
}

// A zero timeout makes this a non-blocking check; with no interrupt descriptor it is never
// interrupted.
bool TerminalAlertPresenter::interrupted() const {
    if (interruptFd_ < 0) return false;
    pollfd p{interruptFd_, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

TerminalAlertPresenter::LineResult TerminalAlertPresenter::readLine(std::string& line) {
    for (;;) {
        // Bytes after a line end stay in pending_, so lines typed ahead serve the next prompts.
        if (const auto end = pending_.find('\n'); end != std::string::npos) {
            line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return LineResult::Line;
        }
        pollfd fds[2] = {{input_, POLLIN, 0}, {interruptFd_, POLLIN, 0}};
        const nfds_t count = interruptFd_ >= 0 ? 2 : 1;
        // A poll error other than a signal is treated as end of input.
        if (::poll(fds, count, -1) < 0) {
            if (errno == EINTR) continue;
            return LineResult::EndOfInput;
        }
        // The interrupt is checked before the input, so it wins when both are ready.
        if (count == 2 && (fds[1].revents & POLLIN)) return LineResult::Interrupted;
        char buffer[256];
        const ssize_t n = ::read(input_, buffer, sizeof buffer);
        // A signal or a descriptor with nothing to read yet makes the loop poll again.
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) {
            // A last line without its line end still counts.
            if (pending_.empty()) return LineResult::EndOfInput;
            // The partial line is handed over and pending_ is left empty, so the next call reports
            // end of input.
            line = std::exchange(pending_, std::string());
            return LineResult::Line;
        }
        pending_.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace korvane::cli
