// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CommandLine.h"

#include <array>
#include <optional>
#include <utility>

namespace korvane::cli {
namespace {

// The options a command takes.
enum Option : unsigned {
    // One bit each, so a command's allowed options fit in a single unsigned and are tested with &.
    kYes = 1u << 0,
    kReset = 1u << 1,
    kQuiet = 1u << 2,
    kVerbose = 1u << 3,
    kDryRun = 1u << 4,
    kSet = 1u << 5,
    kPasses = 1u << 6,
    kJson = 1u << 7,
    kDrive = 1u << 8,
    kProgress = 1u << 9,
    kFilesFrom = 1u << 10,
};
// Shred and freespace share this set; --reset and --drive are left out, so those are refused as
// unknown options for a run.
constexpr unsigned kRunOptions =
    kYes | kQuiet | kVerbose | kDryRun | kSet | kPasses | kJson | kProgress | kFilesFrom;

struct CommandEntry {
    Command command;
    std::string_view name;
    unsigned options;
    // The operand counts checked after parsing; kMany as the maximum means no limit.
    std::size_t minOperands;
    std::size_t maxOperands;
};

constexpr std::size_t kMany = static_cast<std::size_t>(-1);

// entryNamed and entryOf search in this order.
constexpr std::array<CommandEntry, 7> kCommands{{
    {Command::Shred, "shred", kRunOptions, 1, kMany},
    {Command::Freespace, "freespace", kRunOptions, 1, kMany},
    {Command::Volumes, "volumes", kJson, 0, 0},
    {Command::Settings, "settings", kReset, 0, 2},
    {Command::Log, "log", 0, 0, 0},
    {Command::Disc, "disc", kYes | kDrive, 0, 0},
    {Command::Schedule, "schedule", 0, 0, kMany},
}};

// "--name VALUE" or "--name=VALUE": the value, advancing i past it; nullopt when arg is not
// that option. A missing value is an empty one.
std::optional<std::string> valueOption(const std::vector<std::string>& args, std::size_t& i,
                                       std::string_view name) {
    const std::string& arg = args[i];
    if (arg == name) {
        // "--passes" as the last argument gives an empty value, which each caller refuses with its
        // own message.
        if (i + 1 >= args.size()) return std::string();
        return args[++i];
    }
    // The '=' must follow the name at once: "--passes=3" gives "3", while "--passesx" is not this
    // option.
    if (arg.size() > name.size() && arg.compare(0, name.size(), name) == 0 && arg[name.size()] == '=')
        return arg.substr(name.size() + 1);
    return std::nullopt;
}

const CommandEntry* entryNamed(std::string_view name) {
    for (const auto& entry : kCommands)
        if (entry.name == name) return &entry;
    return nullptr;
}

const CommandEntry& entryOf(Command command) {
    for (const auto& entry : kCommands)
        if (entry.command == command) return entry;
    // A command missing from the table gives the first entry; commandName catches None before it
    // gets here.
    return kCommands.front();
}

// Status 0 marks a usage error rather than a system error.
Error usage(std::string message) { return Error{0, std::move(message)}; }

// The short options that take no value, by letter.
constexpr std::string_view kFlagLetters = "hyqvn0";

// "-yn" is "-y -n", as getopt takes it. Anything else stays as it is, and is refused later
// when it is no option of the command.
void splitBundles(std::vector<std::string>& args) {
    std::vector<std::string> out;
    bool options = true;
    for (const std::string& arg : args) {
        // This check comes before the bundle check, so "--" itself is kept and nothing after it is
        // split.
        if (arg == "--") options = false;
        // Only a single dash followed by two or more letters, all taken from kFlagLetters: "-yn"
        // becomes "-y" "-n", while "-yx" stays whole and is refused later as an unknown option.
        const bool bundle = options && arg.size() > 2 && arg[0] == '-' && arg[1] != '-' &&
                            arg.find_first_not_of(kFlagLetters, 1) == std::string::npos;
        if (!bundle) {
            out.push_back(arg);
            continue;
        }
        for (std::size_t i = 1; i < arg.size(); ++i) out.push_back(std::string("-") + arg[i]);
    }
    args = std::move(out);
}

// The general options, accepted before any command.
Result<CommandLine> parseWithoutCommand(const std::vector<std::string>& args) {
    CommandLine line;
    const std::string& first = args.front();
    // Only a command name may follow help; "korvane help bogus" and "korvane help shred log" are
    // usage errors.
    if (first == "--help" || first == "-h" || first == "help") {
        line.help = true;
        if (args.size() > 1) {
            // "korvane help shred" is "korvane shred --help".
            const CommandEntry* entry = entryNamed(args[1]);
            if (!entry) return usage("unknown command '" + args[1] + "'");
            if (args.size() > 2) return usage("'help' takes one command at most");
            line.command = entry->command;
        }
        return line;
    }
    if (first == "--version") {
        if (args.size() > 1) return usage("'--version' takes nothing else");
        line.version = true;
        return line;
    }
    // A first word starting with "-" is called an option and anything else a command, so the
    // message names what the user typed.
    if (!first.empty() && first.front() == '-') return usage("unknown option '" + first + "'");
    return usage("unknown command '" + first + "'");
}

}  // namespace

std::string_view commandName(Command command) {
    // Checked here because entryOf has no None entry and would otherwise return "shred".
    if (command == Command::None) return "";
    return entryOf(command).name;
}

Command commandNamed(std::string_view name) {
    const CommandEntry* entry = entryNamed(name);
    return entry ? entry->command : Command::None;
}

Result<CommandLine> parseCommandLine(const std::vector<std::string>& given) {
    // A copy, since splitBundles rewrites the list in place.
    std::vector<std::string> args = given;
    if (args.empty()) return usage("no command given");
    const CommandEntry* entry = entryNamed(args.front());
    // Help, version and unknown first words are all handled there.
    if (!entry) return parseWithoutCommand(args);

    CommandLine line;
    line.command = entry->command;
    // Schedule's actions read their own options, some with values, so apart from help every word
    // goes to the operands unchecked, "--" included, and none of the checks below apply.
    if (entry->command == Command::Schedule) {
        // Its actions read their own options, which take values.
        for (std::size_t i = 1; i < args.size(); ++i) {
            if (args[i] == "--help" || args[i] == "-h")
                line.help = true;
            else
                line.operands.push_back(args[i]);
        }
        return line;
    }
    const std::string prefix = "'korvane " + std::string(entry->name) + "'";
    splitBundles(args);
    bool options = true;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (options && arg == "--") {
            options = false;
        } else if (options && arg.size() > 1 && arg.front() == '-') {
            const unsigned takes = entry->options;
            if (arg == "--help" || arg == "-h") {
                line.help = true;
            } else if ((takes & kYes) && (arg == "--yes" || arg == "-y")) {
                line.yes = true;
            } else if ((takes & kReset) && arg == "--reset") {
                line.reset = true;
            } else if ((takes & kQuiet) && (arg == "--quiet" || arg == "-q")) {
                line.quiet = true;
            } else if ((takes & kVerbose) && (arg == "--verbose" || arg == "-v")) {
                line.verbose = true;
            } else if ((takes & kDryRun) && (arg == "--dry-run" || arg == "-n")) {
                line.dryRun = true;
            } else if ((takes & kJson) && arg == "--json") {
                line.json = true;
            } else if ((takes & kFilesFrom) && (arg == "-0" || arg == "--null")) {
                line.nulSeparated = true;
            } else if (auto from =
                           (takes & kFilesFrom) ? valueOption(args, i, "--files-from") : std::nullopt) {
                if (from->empty()) return usage("'--files-from' takes a file, or - for standard input");
                line.filesFrom = *from;
            } else if (auto format =
                           (takes & kProgress) ? valueOption(args, i, "--progress") : std::nullopt) {
                if (*format != "json" && *format != "text")
                    return usage("'--progress' takes json or text (not '" + *format + "')");
                line.progressJson = *format == "json";
            } else if (auto set = (takes & kSet) ? valueOption(args, i, "--set") : std::nullopt) {
                if (set->find('=') == std::string::npos)
                    return usage("'--set' takes KEY=VALUE, for example NSA=yes");
                line.sets.push_back(*set);
            } else if (auto passes = (takes & kPasses) ? valueOption(args, i, "--passes") : std::nullopt) {
                if (passes->empty()) return usage("'--passes' takes a number of passes");
                line.passes = *passes;
            } else if (auto drive = (takes & kDrive) ? valueOption(args, i, "--drive") : std::nullopt) {
                if (drive->empty()) return usage("'--drive' needs a drive's address");
                line.drive = *drive;
            } else {
                return usage("unknown option '" + arg + "' for " + prefix);
            }
        } else {
            line.operands.push_back(arg);
        }
    }
    // With --help the checks on combinations and operand counts are skipped, so "korvane shred
    // --help" needs no path.
    if (line.help) return line;

    const std::size_t count = line.operands.size();
    if (line.reset && count > 0) return usage("'--reset' takes no key or value");
    if (line.quiet && line.verbose) return usage("'--quiet' and '--verbose' cannot go together");
    if (line.nulSeparated && !line.filesFrom) return usage("'-0' goes with '--files-from FILE'");
    // The paths may all come from the list.
    if (count < entry->minOperands && !line.filesFrom) {
        return usage(prefix + (entry->command == Command::Freespace ? " needs at least one volume"
                                                                    : " needs at least one path"));
    }
    // Settings is the only command with a finite nonzero maximum (2), so the second message fits
    // it; shred and freespace have kMany and never get here.
    if (count > entry->maxOperands) {
        return usage(entry->maxOperands == 0 ? prefix + " takes no operands"
                                             : prefix + " takes a key and a value at most");
    }
    for (const std::string& operand : line.operands)
        if (operand.empty() && entry->maxOperands == kMany) return usage(prefix + " was given an empty path");
    return line;
}

}  // namespace korvane::cli
