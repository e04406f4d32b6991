// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/TerminalOutput.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "cli/JsonText.h"
#include "cli/TextEncoding.h"

namespace korvane::cli {

std::string terminalSafe(std::string_view text, bool keepLineEnds) {
    std::string out(text);
    const bool ascii = !outputIsUtf8();
    for (char& c : out) {
        const auto byte = static_cast<unsigned char>(c);
        // Only newline and tab are spared, and only when keepLineEnds is set; a carriage return is
        // always masked.
        if (keepLineEnds && (c == '\n' || c == '\t')) continue;
        if (byte < 0x20 || byte == 0x7f || (ascii && byte >= 0x80)) c = '?';
    }
    return out;
}

std::string fitToColumns(std::string_view text, std::size_t columns) {
    std::size_t used = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A UTF-8 continuation byte belongs to the character before it.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        // Only lead bytes count, and the cut happens at the lead byte that would exceed the limit.
        // For "héllo" (bytes h, C3, A9, l, l, o) and 3 columns, the check at i=4 finds used==3 and
        // returns "hél".
        if (used == columns) return std::string(text.substr(0, i));
        ++used;
    }
    return std::string(text);
}

// Whether fd is a terminal is decided once here; later redirection of the descriptor is not
// noticed.
TerminalOutput::TerminalOutput(int fd) : fd_(fd), terminal_(::isatty(fd) == 1) {}

void TerminalOutput::line(std::string_view text) {
    std::lock_guard lock(mutex_);
    if (json_) {
        messageLocked(text);
        return;
    }
    // Erases any status line first, so the text starts at column 0 instead of after the status
    // figures.
    clearStatusLocked();
    writeAll(terminalSafe(text, true) + '\n');
}

void TerminalOutput::write(std::string_view text) {
    std::lock_guard lock(mutex_);
    if (json_) {
        messageLocked(text);
        return;
    }
    clearStatusLocked();
    writeAll(terminalSafe(text, true));
}

void TerminalOutput::jsonLine(std::string_view object) {
    // json_ is read before the lock is taken, so it must be set before other threads write.
    if (!json_) return;
    std::lock_guard lock(mutex_);
    writeAll(std::string(object) + '\n');
}

void TerminalOutput::messageLocked(std::string_view text) {
    // Each newline-separated piece becomes its own message object. "a\nb\n" gives "a" and "b", and
    // no empty object for the final newline. "a\n\nb" gives an empty one between them.
    while (!text.empty()) {
        const auto end = text.find('\n');
        writeAll(JsonObject().text("type", "message").text("text", text.substr(0, end)).str() + '\n');
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

void TerminalOutput::status(std::string_view text) {
    if (!terminal_ || json_) return;
    std::lock_guard lock(mutex_);
    // "\r" returns to column 0 and "\x1b[K" erases whatever a longer previous status left. Masking
    // without line ends keeps a newline from breaking out of the in-place line.
    writeAll("\r" + fitToColumns(terminalSafe(text, false), statusWidth()) + "\x1b[K");
    statusShown_ = true;
}

void TerminalOutput::clearStatus() {
    std::lock_guard lock(mutex_);
    clearStatusLocked();
}

void TerminalOutput::clearStatusLocked() {
    if (!statusShown_) return;
    writeAll("\r\x1b[K");
    statusShown_ = false;
}

void TerminalOutput::writeAll(std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd_, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        // A failed or zero-byte write drops the rest silently; only EINTR is retried.
        if (n <= 0) return;  // nowhere left to tell anything
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::size_t TerminalOutput::columns() const {
    struct winsize size {};
    // 80 is used when the descriptor is no terminal or reports zero columns.
    if (::ioctl(fd_, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 80;
    return size.ws_col;
}

}  // namespace korvane::cli
