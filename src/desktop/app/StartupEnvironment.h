// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Checks and repairs of the process environment that must happen first thing in main(), before
// Qt reads it and before any other thread runs.

#include <string_view>
#include <vector>

#include "platform/ProcessEnvironment.h"

namespace korvane::desktop {

// Whether Qt has a display to open: a display server named in the environment, or a platform
// chosen explicitly (QT_QPA_PLATFORM, or "-platform" among the arguments). Without one, Qt
// aborts the process while starting up.
bool displayAvailable(const EnvironmentLookup& env, const std::vector<std::string_view>& arguments);

// The XDG rules say a relative XDG_CONFIG_HOME (or DATA, CACHE, STATE) is to be ignored; Qt 6.4
// uses it relative to the current folder. Unsets each one that is set and not absolute, so that
// every Qt path lookup falls back to the default under the home folder.
void dropRelativeXdgBaseDirs();

}  // namespace korvane::desktop
