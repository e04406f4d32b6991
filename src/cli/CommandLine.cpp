#include "cli/CommandLine.h"

#include <array>
#include <utility>

namespace korvane::cli {
namespace {

struct CommandEntry {
    Command command;
    std::string_view name;
    bool takesYes;
    bool takesReset;
    std::size_t minOperands;
    std::size_t maxOperands;
};

constexpr std::size_t kMany = static_cast<std::size_t>(-1);

constexpr std::array<CommandEntry, 6> kCommands{{
    {Command::Shred, "shred", true, false, 1, kMany},
    {Command::Freespace, "freespace", true, false, 1, kMany},
    {Command::Volumes, "volumes", false, false, 0, 0},
    {Command::Settings, "settings", false, true, 0, 2},
    {Command::Log, "log", false, false, 0, 0},
    {Command::Disc, "disc", true, false, 0, 0},
}};

const CommandEntry* entryNamed(std::string_view name) {
    for (const auto& entry : kCommands)
        if (entry.name == name) return &entry;
    return nullptr;
}

const CommandEntry& entryOf(Command command) {
    for (const auto& entry : kCommands)
        if (entry.command == command) return entry;
    return kCommands.front();
}

Error usage(std::string message) { return Error{0, std::move(message)}; }

// The general options, accepted before any command.
Result<CommandLine> parseWithoutCommand(const std::vector<std::string>& args) {
    CommandLine line;
    const std::string& first = args.front();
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
    if (!first.empty() && first.front() == '-') return usage("unknown option '" + first + "'");
    return usage("unknown command '" + first + "'");
}

}  // namespace

std::string_view commandName(Command command) {
    if (command == Command::None) return "";
    return entryOf(command).name;
}

Command commandNamed(std::string_view name) {
    const CommandEntry* entry = entryNamed(name);
    return entry ? entry->command : Command::None;
}

Result<CommandLine> parseCommandLine(const std::vector<std::string>& args) {
    if (args.empty()) return usage("no command given");
    const CommandEntry* entry = entryNamed(args.front());
    if (!entry) return parseWithoutCommand(args);

    CommandLine line;
    line.command = entry->command;
    const std::string prefix = "'korvane " + std::string(entry->name) + "'";
    bool options = true;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (options && arg == "--") {
            options = false;
        } else if (options && arg.size() > 1 && arg.front() == '-') {
            if (arg == "--help" || arg == "-h") {
                line.help = true;
            } else if (entry->takesYes && (arg == "--yes" || arg == "-y")) {
                line.yes = true;
            } else if (entry->takesReset && arg == "--reset") {
                line.reset = true;
            } else if (entry->command == Command::Disc &&
                       (arg == "--drive" || arg.rfind("--drive=", 0) == 0)) {
                if (arg == "--drive" && i + 1 == args.size())
                    return usage("'--drive' needs a drive's address");
                line.drive = arg == "--drive" ? args[++i] : arg.substr(8);
                if (line.drive->empty()) return usage("'--drive' needs a drive's address");
            } else {
                return usage("unknown option '" + arg + "' for " + prefix);
            }
        } else {
            line.operands.push_back(arg);
        }
    }
    if (line.help) return line;

    const std::size_t count = line.operands.size();
    if (line.reset && count > 0) return usage("'--reset' takes no key or value");
    if (count < entry->minOperands) {
        return usage(prefix + (entry->command == Command::Freespace ? " needs at least one volume"
                                                                   : " needs at least one path"));
    }
    if (count > entry->maxOperands) {
        return usage(entry->maxOperands == 0 ? prefix + " takes no operands"
                                            : prefix + " takes a key and a value at most");
    }
    for (const std::string& operand : line.operands)
        if (operand.empty() && entry->maxOperands == kMany) return usage(prefix + " was given an empty path");
    return line;
}

}  // namespace korvane::cli
