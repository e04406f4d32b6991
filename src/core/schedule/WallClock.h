// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The wall clock, passed in so that tests choose "now".

#include <ctime>
#include <functional>

namespace korvane {

using WallClock = std::function<std::time_t()>;

inline WallClock systemWallClock() {
    return [] { return std::time(nullptr); };
}

}  // namespace korvane
