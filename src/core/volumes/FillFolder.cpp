// SPDX-License-Identifier: GPL-3.0-or-later
#include "volumes/FillFolder.h"

#include <cctype>

namespace korvane {

bool isFillFileName(std::string_view name) {
    constexpr std::string_view prefix = "FreeSpace.";
    // The name must be longer than the prefix, so a bare "FreeSpace." fails. Every later character
    // must be a digit: "FreeSpace.12" passes and "FreeSpace.1a" fails.
    if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return false;
    for (std::size_t i = prefix.size(); i < name.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

}  // namespace korvane
