// SPDX-License-Identifier: GPL-3.0-or-later
#include "schedule/UserTimer.h"

#include <sys/stat.h>
#include <unistd.h>

namespace korvane {
namespace {

// Keeps the text up to the first newline, or all of it when there is none, and drops trailing
// carriage returns and spaces: "enabled\r\n" becomes "enabled".
std::string firstLine(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

}  // namespace

// Every action is a systemctl --user command with the unit name last; Ask becomes is-enabled.
std::vector<std::string> userTimerCommand(UserTimerAction action) {
    switch (action) {
        case UserTimerAction::TurnOn:
            return {"systemctl", "--user", "enable", "--now", kScheduleTimerUnit};
        case UserTimerAction::TurnOff:
            return {"systemctl", "--user", "disable", "--now", kScheduleTimerUnit};
        case UserTimerAction::Ask:
            break;
    }
    return {"systemctl", "--user", "is-enabled", kScheduleTimerUnit};
}

std::vector<std::string> userTimerEnvironment(const EnvironmentLookup& env) {
    // A set, non-empty XDG_RUNTIME_DIR means nothing is added. Otherwise /run/user/UID is passed
    // only when lstat, which does not follow a link, shows a directory owned by this user; its
    // permissions are not checked.
    if (const auto runtime = env("XDG_RUNTIME_DIR"); runtime && !runtime->empty()) return {};
    const std::string folder = "/run/user/" + std::to_string(::geteuid());
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return {};
    return {"XDG_RUNTIME_DIR=" + folder};
}

UserTimerState userTimerStateOf(const ProgramResult& answer) {
    const std::string said = firstLine(answer.output);
    // "enabled" (0); "disabled" (1); anything else is no answer about the timer: no user manager
    // ("Failed to connect to bus"), a unit that is not installed.
    if (answer.status == 0 && said == "enabled") return {UserTimerState::State::On, ""};
    if (said == "disabled") return {UserTimerState::State::Off, ""};
    // Unknown carries systemctl's first line as its reason, or a fixed text when that line is
    // empty.
    return {UserTimerState::State::Unknown, said.empty() ? "systemctl gave no answer" : said};
}

Result<ProgramResult> runUserTimerCommand(UserTimerAction action, const EnvironmentLookup& env) {
    return runProgram(userTimerCommand(action), userTimerEnvironment(env));
}

}  // namespace korvane
