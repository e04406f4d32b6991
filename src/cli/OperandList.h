// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The operands of a run: those on the command line, then those read from a file or standard
// input (--files-from FILE, "-" for standard input), one per line, or separated by NUL bytes
// with -0 as `find -print0` writes them: a name may hold a line end.

#include <string>
#include <string_view>
#include <vector>

#include "cli/CommandLine.h"
#include "platform/Result.h"

namespace korvane::cli {

// The entries of a list as read; empty ones (a blank line, the end after the last separator)
// are passed over.
std::vector<std::string> splitOperandList(std::string_view text, bool nulSeparated);

// The command line's operands and those of --files-from, in that order.
Result<std::vector<std::string>> runOperands(const CommandLine& line);

}  // namespace korvane::cli
