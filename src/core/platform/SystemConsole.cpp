// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SystemConsole.h"

#include <unistd.h>

#include <cerrno>

namespace korvane {

void writeConsoleLine(const std::string& line) {
    std::string text = line + "\n";
    const char* data = text.data();
    std::size_t left = text.size();
    // Partial writes continue from where they stopped; EINTR retries, while any other failure or
    // zero drops the rest silently.
    while (left > 0) {
        ssize_t n = ::write(STDERR_FILENO, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // nowhere to report a failing console
        data += n;
        left -= static_cast<std::size_t>(n);
    }
}

}  // namespace korvane
