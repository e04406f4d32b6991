// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the user's stored defaults live: "$XDG_CONFIG_HOME/Korvane/Korvane X.ini", by default
// under ~/.config. This is the file QSettings(IniFormat, UserScope, "Korvane", "Korvane X")
// names, computed here because Qt 6.4 takes a relative XDG_CONFIG_HOME as relative to the
// current folder (the XDG rules say to ignore it) and caches the first answer for the process.

#include <optional>
#include <string>

#include "platform/ProcessEnvironment.h"

namespace korvane::desktop {

inline constexpr const char* kSettingsOrganization = "Korvane";
inline constexpr const char* kSettingsApplication = "Korvane X";

// nullopt when there is neither an absolute XDG_CONFIG_HOME nor a home folder.
std::optional<std::string> settingsFilePath(const EnvironmentLookup& env);

}  // namespace korvane::desktop
