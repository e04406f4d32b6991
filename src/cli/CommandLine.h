// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the user asked for on the command line: a command, its options and its operands. Only
// the shape is checked here; whether a path exists or a setting's value is valid is the
// command's business.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Result.h"

namespace korvane::cli {

enum class Command { None, Shred, Freespace, Volumes, Settings, Log, Disc, Schedule };

// Exit statuses: everything asked was done; something was refused, skipped or failed; the
// command line itself was wrong (nothing was done).
inline constexpr int kExitDone = 0;
inline constexpr int kExitNotDone = 1;
inline constexpr int kExitUsage = 2;
// "korvane schedule run": a chosen volume was not mounted (a removable disk not plugged in), and
// nothing else went wrong. A timer that runs the schedule counts it as a success.
inline constexpr int kExitNotMounted = 3;

struct CommandLine {
    Command command = Command::None;
    bool help = false;                 // --help: the command's help (the general help without a command)
    bool version = false;              // --version, without a command
    bool yes = false;                  // --yes: shred, freespace
    bool reset = false;                // --reset: settings
    std::optional<std::string> drive;  // --drive ADDRESS: disc
    bool quiet = false;                // --quiet: shred, freespace
    bool verbose = false;              // --verbose: shred, freespace
    bool dryRun = false;               // --dry-run: shred, freespace
    bool json = false;                 // --json: volumes, shred, freespace
    bool progressJson = false;         // --progress=json: shred, freespace
    // --files-from FILE ("-" for standard input), with -0 / --null: NUL-separated names.
    std::optional<std::string> filesFrom;
    bool nulSeparated = false;
    // --set KEY=VALUE and --passes N (shred, freespace): settings for this run only, in the
    // order given; checked by the command.
    std::vector<std::string> sets;
    std::optional<std::string> passes;
    std::vector<std::string> operands;
};

// The command's name as typed ("shred"), "" for None.
std::string_view commandName(Command command);
// The command of that name; None when there is none.
Command commandNamed(std::string_view name);

// args are the arguments after the program's name. Options may stand anywhere before "--";
// everything after "--" is an operand, so a path that begins with "-" can be given. Short
// options that take no value may be bundled ("-yn").
Result<CommandLine> parseCommandLine(const std::vector<std::string>& args);

}  // namespace korvane::cli
