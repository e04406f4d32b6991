// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the volume and disk facts are read from. Production reads the machine's own trees;
// tests point every root at a small tree of their own.

#include <string>

namespace korvane {

struct SystemRoots {
    std::string mountInfo = "/proc/self/mountinfo";
    std::string sys = "/sys";
    // Device nodes and udev's /dev/disk links. A mount source "/dev/x" is looked up as dev + "/x".
    std::string dev = "/dev";
    std::string udevData = "/run/udev/data";
};

}  // namespace korvane
