// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs a tool (mkfs, dmsetup, a FUSE driver) for a fixture, without a shell: a test's folder
// may hold any byte in its name.

#include <string>
#include <vector>

namespace korvane::test {

struct CommandResult {
    int status = -1;     // the exit status; -1 when it could not be run or died of a signal
    std::string output;  // standard output and error together
    bool ok() const { return status == 0; }
};

CommandResult runCommand(const std::vector<std::string>& argv);

// Where the tool lies on the search path (with /sbin and /usr/sbin), or "" when it is missing.
std::string findTool(const std::string& name);

// "mkfs.ext4 -q ...: <its output>", for a test's failure message.
std::string describe(const std::vector<std::string>& argv, const CommandResult& result);

}  // namespace korvane::test
