// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether the program runs inside an application sandbox, which shows it only the volumes and
// devices it was granted. The front end says so where volumes or drives are missing, and picks
// the desktop portal for idle inhibition.

#include <string>

#include "platform/ProcessEnvironment.h"

namespace korvane {

enum class Sandbox { None, Flatpak, Snap };

// Flatpak: the file /.flatpak-info (under `root`). Snap: $SNAP and $SNAP_NAME both set.
Sandbox detectSandbox(const std::string& root = "/", const EnvironmentLookup& env = processEnvironment());

inline bool appIsSandboxed(const std::string& root = "/",
                           const EnvironmentLookup& env = processEnvironment()) {
    return detectSandbox(root, env) != Sandbox::None;
}

}  // namespace korvane
