// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The systemd timer that runs the schedule while the windows are closed: a user unit the
// package installs, off until the user turns it on. It fires every hour and runs
// "korvane schedule run --if-due", which does nothing unless a moment of the schedule has come.
// Both front ends turn it on and off, and ask whether it is on, through systemctl --user.

#include <string>
#include <vector>

#include "platform/ChildProcess.h"
#include "platform/ProcessEnvironment.h"

namespace korvane {

inline constexpr const char* kScheduleTimerUnit = "korvane-schedule.timer";

enum class UserTimerAction {
    TurnOn,   // enable it, and start it now
    TurnOff,  // disable it, and stop it now
    Ask,      // is it enabled?
};

// The systemctl command for the action.
std::vector<std::string> userTimerCommand(UserTimerAction action);

// What systemctl needs beside this process's environment: the user manager is reached through
// $XDG_RUNTIME_DIR, which cron and a login without a session do not set; /run/user/UID is
// where it lies then.
std::vector<std::string> userTimerEnvironment(const EnvironmentLookup& env);

struct UserTimerState {
    enum class State { On, Off, Unknown } state = State::Unknown;
    std::string why;  // Unknown: systemctl's own words (no user manager, the unit not installed)
};

// Reads the answer to the Ask command.
UserTimerState userTimerStateOf(const ProgramResult& answer);

// The command line's way: runs the command and waits for it.
Result<ProgramResult> runUserTimerCommand(UserTimerAction action, const EnvironmentLookup& env);

}  // namespace korvane
