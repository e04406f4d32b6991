#pragma once
// What `korvane --help` and `korvane COMMAND --help` print.

#include <string>

#include "cli/CommandLine.h"

namespace korvane::cli {

// The general help for None, else the command's.
std::string helpText(Command command);

}  // namespace korvane::cli
