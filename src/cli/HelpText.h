// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What `korvane --help` and `korvane COMMAND --help` print.

#include <string>

#include "cli/CommandLine.h"

namespace korvane::cli {

// The general help for None, else the command's.
std::string helpText(Command command);
// `korvane disc --help` (kept beside the command).
const char* discHelpText();

}  // namespace korvane::cli
