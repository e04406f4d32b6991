// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs another program and waits for it: its argument list as given (no shell, so no word of it
// is ever read as shell syntax), standard input from /dev/null, standard output and error
// collected together.

#include <string>
#include <vector>

#include "platform/Result.h"

namespace korvane {

struct ProgramResult {
    int status = -1;     // the exit status; -1 when it died of a signal
    std::string output;  // standard output and error, as it wrote them (at most 64 KiB)
};

// argv[0] is looked up on PATH. environmentAdditions ("NAME=value") are set on top of this
// process's environment. An error when the program could not be started (not installed).
Result<ProgramResult> runProgram(const std::vector<std::string>& argv,
                                 const std::vector<std::string>& environmentAdditions = {});

}  // namespace korvane
