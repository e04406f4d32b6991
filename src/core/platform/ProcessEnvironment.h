// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Environment variables and the user's home folder, behind a function so that tests can give
// their own values without touching the process's environment (which other threads read).

#include <functional>
#include <optional>
#include <string>

namespace korvane {

using EnvironmentLookup = std::function<std::optional<std::string>(const std::string& name)>;

// getenv; an unset variable is nullopt, a set but empty one is "".
EnvironmentLookup processEnvironment();

// $HOME when it is an absolute path, else the home folder of the real user from the password
// database, else "" (a daemon without a home).
std::string homeFolder(const EnvironmentLookup& env);

}  // namespace korvane
