// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Operands of `korvane shred` as the engine's entries: absolute paths to the item itself. The
// folders on the way are resolved (the kernel would pass through them anyway), the item's own
// name never is: a link given as an operand is shredded as a link, even when written with a
// trailing slash, and what it points to is left alone.

#include <optional>
#include <string>

namespace korvane::cli {

// The absolute path of the item an operand names, from the working folder cwd. nullopt when a
// folder on the way does not exist (then neither does the item).
std::optional<std::string> absoluteItemPath(const std::string& operand, const std::string& cwd);

// The working folder, "" when it cannot be told (removed meanwhile).
std::string workingFolder();

}  // namespace korvane::cli
