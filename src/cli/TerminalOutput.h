// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Standard error as the command line writes to it: whole lines from any thread, never mixed,
// and on a terminal one status line at the bottom that is redrawn in place and cleared before
// anything else is written.

#include <mutex>
#include <string>
#include <string_view>

namespace korvane::cli {

// File names are any bytes: on a terminal, control characters (an escape sequence in a name
// could rewrite the screen) are shown as '?'. Line ends are kept when keepLineEnds says so.
std::string terminalSafe(std::string_view text, bool keepLineEnds);
// The longest start of text that fits in `columns` columns, counting one per character and
// never cutting a UTF-8 sequence.
std::string fitToColumns(std::string_view text, std::size_t columns);

class TerminalOutput {
public:
    explicit TerminalOutput(int fd);
    TerminalOutput(const TerminalOutput&) = delete;
    TerminalOutput& operator=(const TerminalOutput&) = delete;

    bool isTerminal() const { return terminal_; }
    // Writes text and a line end. On a terminal, control characters are masked (terminalSafe).
    void line(std::string_view text);
    // Writes text as it is (a prompt that the answer follows on the same line).
    void write(std::string_view text);
    // Terminal only: replaces the status line, cut to the terminal's width.
    void status(std::string_view text);
    void clearStatus();
    // Columns the status line may take (one is kept free: a line that fills the last column
    // makes some terminals wrap).
    std::size_t statusWidth() const { return columns() > 1 ? columns() - 1 : 79; }

private:
    void clearStatusLocked();
    void writeAll(std::string_view text);
    std::size_t columns() const;

    std::mutex mutex_;
    int fd_;
    bool terminal_;
    bool statusShown_ = false;
};

}  // namespace korvane::cli
