// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/OperandList.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "cli/ShellQuote.h"
#include "platform/PathAt.h"
#include "platform/UniqueFd.h"

namespace korvane::cli {
namespace {

// Reads to end of file and retries reads cut short by a signal; on any other error the text
// gathered so far is dropped and the error is returned.
Result<std::string> readAll(int fd) {
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Error{errno, errorText(errno)};
        if (n == 0) return text;
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace

// Empty entries are skipped, so repeated or trailing separators add nothing: "a\n\nb\n" gives
// {"a", "b"}. A carriage return before a newline stays part of the name.
std::vector<std::string> splitOperandList(std::string_view text, bool nulSeparated) {
    const char separator = nulSeparated ? '\0' : '\n';
    std::vector<std::string> operands;
    while (!text.empty()) {
        const auto end = text.find(separator);
        const std::string_view entry = text.substr(0, end);
        if (!entry.empty()) operands.emplace_back(entry);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return operands;
}

// Operands from the command line come first, then those from the list in the list's order; "-"
// reads the list from standard input.
Result<std::vector<std::string>> runOperands(const CommandLine& line) {
    std::vector<std::string> operands = line.operands;
    if (!line.filesFrom) return operands;
    const std::string& file = *line.filesFrom;
    // A placeholder that both branches overwrite.
    Result<std::string> text = Error{0, ""};
    if (file == "-") {
        text = readAll(STDIN_FILENO);
    } else {
        UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
        text = fd ? readAll(fd.get()) : Result<std::string>(Error{errno, errorText(errno)});
    }
    if (!text) {
        // The error carries code 0 and a message naming the list's source and why it could not be
        // read.
        return Error{0, "cannot read the list of paths " +
                            (file == "-" ? std::string("on standard input") : shellQuoted(file)) + ": " +
                            text.error().message};
    }
    for (std::string& operand : splitOperandList(text.value(), line.nulSeparated))
        operands.push_back(std::move(operand));
    return operands;
}

}  // namespace korvane::cli
