// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One scheduled run at a time for a user: the windows' timer, "korvane schedule run" from cron
// and the systemd timer all hold this lock (flock on a file in the user's runtime folder) for
// the whole of a run. Whoever finds it held does nothing: the run under way is that moment's.

#include <string>

#include "platform/ProcessEnvironment.h"
#include "platform/UniqueFd.h"

namespace korvane {

inline constexpr const char* kScheduleLockName = "korvane-schedule.lock";

// In $XDG_RUNTIME_DIR, else in /run/user/UID (cron gives no XDG_RUNTIME_DIR), when that is a
// folder of this user's that nobody else may enter; else beside the settings file, where every
// program that runs this schedule looks too.
std::string scheduleLockPath(const EnvironmentLookup& env, const std::string& settingsFolder);

class ScheduleLock {
public:
    // Tries once, never waits.
    explicit ScheduleLock(const std::string& path);
    ScheduleLock(ScheduleLock&&) noexcept = default;
    ScheduleLock& operator=(ScheduleLock&&) noexcept = default;

    bool held() const { return fd_.valid(); }
    // Another run holds it.
    bool busy() const { return busy_; }
    // Why it could be neither taken nor found busy ("" otherwise).
    const std::string& problem() const { return problem_; }

private:
    UniqueFd fd_;  // closing it lets the lock go
    bool busy_ = false;
    std::string problem_;
};

}  // namespace korvane
