// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The names a free-space fill gives what it makes on a volume: one folder in the volume's
// free-space path, holding the fill files "FreeSpace.0", "FreeSpace.1", ... Programs of ours
// that find them later (a clean-up at start-up) know them by these names alone.

#include <string>
#include <string_view>

namespace korvane {

inline constexpr const char* kFreeSpaceFolderName = "Korvane X FreeSpace";

inline std::string fillFileName(int index) { return "FreeSpace." + std::to_string(index); }

// "FreeSpace." followed by decimal digits only.
bool isFillFileName(std::string_view name);

}  // namespace korvane
