// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Sandbox.h"

#include <unistd.h>

namespace korvane {

Sandbox detectSandbox(const std::string& root, const EnvironmentLookup& env) {
    std::string marker =
        (root.empty() || root.back() != '/') ? root + "/.flatpak-info" : root + ".flatpak-info";
    if (::access(marker.c_str(), F_OK) == 0) return Sandbox::Flatpak;
    auto snap = env("SNAP");
    auto snapName = env("SNAP_NAME");
    // Flatpak is checked first and wins; Snap needs both variables non-empty.
    if (snap && !snap->empty() && snapName && !snapName->empty()) return Sandbox::Snap;
    return Sandbox::None;
}

}  // namespace korvane
