// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings-store/SettingsLocation.h"

namespace korvane::desktop {

std::optional<std::string> settingsFilePath(const EnvironmentLookup& env) {
    std::string base;
    // Only an absolute XDG_CONFIG_HOME is taken; an unset, empty or relative one falls back to the
    // home folder's .config, and no home folder at all gives nullopt.
    if (auto config = env("XDG_CONFIG_HOME"); config && !config->empty() && config->front() == '/') {
        base = *config;
    } else {
        const std::string home = homeFolder(env);
        if (home.empty()) return std::nullopt;
        base = home + "/.config";
    }
    // With XDG_CONFIG_HOME=/c this gives "/c/Korvane/Korvane X.ini".
    return base + "/" + kSettingsOrganization + "/" + kSettingsApplication + ".ini";
}

}  // namespace korvane::desktop
