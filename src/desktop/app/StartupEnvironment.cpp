// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/app/StartupEnvironment.h"

#include <cstdlib>

namespace korvane::desktop {

bool displayAvailable(const EnvironmentLookup& env, const std::vector<std::string_view>& arguments) {
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        if (auto value = env(name); value && !value->empty()) return true;
    }
    // Qt takes "-platform name" and "--platform name", the name as the next argument.
    for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == "-platform" || arguments[i] == "--platform") return true;
    }
    return false;
}

void dropRelativeXdgBaseDirs() {
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        const char* value = std::getenv(name);
        if (value && value[0] != '\0' && value[0] != '/') ::unsetenv(name);
    }
}

}  // namespace korvane::desktop
