// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// UTF-8 checks for the activity log. The log file is UTF-8 text, but Linux file names are any
// bytes but '/' and NUL, and log lines carry file names: a line is mended on its way into the
// log so that one odd name cannot make the whole log unreadable as UTF-8.

#include <cstddef>
#include <string>
#include <string_view>

namespace korvane {

// True when text is well-formed UTF-8: no stray continuation bytes, no truncated or overlong
// sequences, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view text);

// The length of the well-formed sequence at the front of text, or 0 when text is empty or does
// not start with one.
std::size_t utf8SequenceLength(std::string_view text);

// Appends text to out, each ill-formed byte replaced by U+FFFD; well-formed text is appended
// unchanged, byte for byte.
void appendMendedUtf8(std::string& out, std::string_view text);

}  // namespace korvane
