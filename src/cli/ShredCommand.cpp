// korvane shred PATH...: one run of the item driver over the paths, in order.

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "cli/CliSession.h"
#include "cli/Commands.h"
#include "cli/ItemPaths.h"
#include "cli/ItemRun.h"
#include "platform/Paths.h"

namespace korvane::cli {
namespace {

// The windows treat "/Network" as a volume whatever it is; so does the driver.
constexpr const char* kNetworkEntry = "/Network";

}  // namespace

int runShred(const CommandLine& line, InterruptWatcher& interrupts) {
    CliSession session(
        SessionOptions{line.yes ? AnswerMode::AssumeYes : AnswerMode::Ask, interrupts.wakeFd()});

    // Every operand is checked before anything is touched: a command line that is partly wrong
    // may not be what its writer thinks it is, and a shredder must not guess.
    const std::string cwd = workingFolder();
    std::vector<std::string> list;
    for (const std::string& operand : line.operands) {
        if (operand == kNetworkEntry) {
            list.push_back(operand);
            continue;
        }
        const auto path = absoluteItemPath(operand, cwd);
        int missing = ENOENT;
        const bool exists = path && existsNoFollow(*path);
        if (path && !exists) missing = errno;
        // A volume may be named by its display name, as the windows' volume menu names it.
        const bool volumeName = operand.find('/') == std::string::npos &&
                                session.volumes().directory().pathForDisk(operand) != operand;
        if (exists && volumeName) {
            return usageError("'" + operand + "' is both an item here and the name of a volume: give ./" +
                                  operand + " for the item, or the volume's mount point",
                              Command::Shred);
        }
        if (exists) {
            list.push_back(*path);
        } else if (volumeName) {
            list.push_back(operand);
        } else {
            return usageError("cannot shred '" + operand + "': " + std::strerror(missing), Command::Shred);
        }
    }
    return ItemRun(session, interrupts).run(std::move(list));
}

}  // namespace korvane::cli
