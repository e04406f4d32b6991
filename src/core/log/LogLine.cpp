// SPDX-License-Identifier: GPL-3.0-or-later
#include "log/LogLine.h"

#include "log/Utf8Text.h"

namespace korvane {

LogClock systemLogClock() {
    return [] { return std::time(nullptr); };
}

std::string logTimeStamp(std::time_t when) {
    std::tm local{};
    char text[64];
    // localtime_r fails only for years the tm cannot hold; such a clock is broken, but the line
    // is still worth keeping.
    if (!::localtime_r(&when, &local) ||
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %z", &local) == 0)
        return "0000-00-00 00:00:00 +0000";
    return text;
}

void appendLogLine(std::string& log, std::time_t when, std::string_view text) {
    log.append(logTimeStamp(when));
    log.push_back(' ');
    appendMendedUtf8(log, text);
    log.append("\r\n");
}

}  // namespace korvane
