// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The character set of what korvane writes: UTF-8 where the user's locale takes it, plain ASCII
// where it does not (LC_ALL=C in a cron job, an old serial console), so that no byte korvane
// writes turns into something else on the way.

#include <string>
#include <string_view>

namespace korvane::cli {

// Read once from the locale's character set (LC_ALL, LC_CTYPE, LANG), before any thread starts.
void detectOutputEncoding();
bool outputIsUtf8();
// Tests set it.
void setOutputIsUtf8(bool utf8);

// "…" in UTF-8, "..." in ASCII.
std::string_view ellipsis();

// text with every byte that could move a terminal or is not text in the output's character set
// written as a visible escape: \n, \r, \t, \e and \xNN (a byte of ill-formed UTF-8, or any byte
// above 0x7F in ASCII). For text that holds names among other words (a log line), where shell
// quoting of the name alone cannot be had.
std::string visibleText(std::string_view text);

}  // namespace korvane::cli
