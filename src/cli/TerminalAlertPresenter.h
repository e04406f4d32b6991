// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The engine's questions on a terminal, in the command line's words (CliTexts): the title,
// message and buttons on standard error, the answer read from standard input. When nobody can
// be asked (standard input is no terminal) or --yes was given, the question is still shown,
// with the answer it took.

#include <string>
#include <vector>

#include "cli/TerminalOutput.h"
#include "run/EnginePorts.h"

namespace korvane::cli {

enum class AnswerMode {
    Ask,        // questions are asked when standard input is a terminal, else take their default
    AssumeYes,  // --yes
};

class TerminalAlertPresenter final : public QuestionPresenter {
public:
    // input: where answers are read (standard input). interruptFd: becomes readable when the
    // user interrupts; a question then takes interruptedAnswer. -1 for none.
    TerminalAlertPresenter(TerminalOutput& out, AnswerMode mode, int input, int interruptFd);

    Answer ask(const Question& question) override;

    // --quiet: a question that --yes answers is not shown; what only tells still is.
    void setQuiet(bool quiet) { quiet_ = quiet; }

private:
    enum class LineResult { Line, EndOfInput, Interrupted };
    LineResult readLine(std::string& line);
    bool interrupted() const;

    TerminalOutput& out_;
    AnswerMode mode_;
    int input_;
    bool inputIsTerminal_;
    int interruptFd_;
    std::string pending_;  // typed ahead of the current question
    bool quiet_ = false;
};

}  // namespace korvane::cli
