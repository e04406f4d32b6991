// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Standard error as the command line writes to it: whole lines from any thread, never mixed,
// and on a terminal one status line at the bottom that is redrawn in place and cleared before
// anything else is written.

#include <mutex>
#include <string>
#include <string_view>

namespace korvane::cli {

// File names are any bytes: control characters (an escape sequence in a name could rewrite the
// screen, a carriage return hide the line) are shown as '?', and so is any byte above ASCII
// when the output is ASCII. Line ends are kept when keepLineEnds says so. Names are quoted
// before they get here (ShellQuote.h); this is the last guard for everything else.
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
    // --progress=json: every line becomes a JSON object of its own ({"type":"message",...}), so
    // that the stream holds nothing but JSON lines, and there is no status line.
    void setJsonLines(bool json) { json_ = json; }
    bool jsonLines() const { return json_; }
    // Writes text and a line end, control characters masked (terminalSafe).
    void line(std::string_view text);
    // Writes text without a line end (a prompt that the answer follows on the same line).
    void write(std::string_view text);
    // JSON lines only: one object, which is JSON already.
    void jsonLine(std::string_view object);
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

    void messageLocked(std::string_view text);

    std::mutex mutex_;
    int fd_;
    bool terminal_;
    bool json_ = false;
    bool statusShown_ = false;
};

}  // namespace korvane::cli
