// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// JSON for scripts that read korvane's output.

#include <string>
#include <string_view>

namespace korvane::cli {

// text as a JSON string, quotes included. File names are any bytes and JSON text is Unicode:
// ill-formed UTF-8 is mended with U+FFFD, and quotes, backslashes and control characters are
// escaped.
std::string jsonString(std::string_view text);

}  // namespace korvane::cli
