// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The protected-folder rule (older name: Kestraven).
//
// Protected folders: an item that is, lies in or contains a folder named like Kestraven is never
// shredded. A name matches however it is spaced, cased or decorated with the trade mark sign.

#include <string>
#include <string_view>

namespace korvane {

// The component as the 8-bit Mac OS Roman string it converts to. Characters the encoding lacks,
// and bytes that are not valid UTF-8, are dropped; at most 255 bytes are kept.
std::string toMacRomanLossy(std::string_view utf8);

bool isProtectedFolderName(std::string_view component);
// 1 when any "/"-separated component of the path is a Kestraven name, else 0.
int protectedFolderInPath(std::string_view path);
// 1 when any path below the item (links not followed, other mounts not entered) holds a
// Kestraven component; a file has nothing below it.
int protectedFolderBelowPath(const std::string& path);

}  // namespace korvane
