// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the activity log lives: "$XDG_STATE_HOME/Korvane X/Korvane X Log.txt", the state home
// defaulting to "~/.local/state". A relative XDG_STATE_HOME is ignored, as the XDG base
// directory rules ask (it would put the log under whatever the current directory is).

#include <optional>
#include <string>
#include <string_view>

namespace korvane {

inline constexpr std::string_view kLogFolderName = "Korvane X";
inline constexpr std::string_view kLogFileName = "Korvane X Log.txt";

// xdgStateHome and home are the variables' values, empty where unset. Nothing when neither
// gives an absolute folder.
std::optional<std::string> logFilePath(std::string_view xdgStateHome, std::string_view home);

// The same for this process: its environment, with the user's home folder from the password
// database when HOME is unset or relative.
std::optional<std::string> logFilePathForCurrentUser();

}  // namespace korvane
