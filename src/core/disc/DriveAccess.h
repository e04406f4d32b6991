// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Why this user may not open a drive's device, in words that say what to change. On Debian the
// optical drives are root:cdrom 0660; a desktop session gets an ACL for its user on top.

#include <sys/types.h>

#include <optional>
#include <string>

namespace korvane {

// nullopt when the device can be opened for reading and writing (or does not exist: that is
// for the recorder to say).
std::optional<std::string> driveAccessProblem(const std::string& devicePath);

// The words for a device of that group and mode that the user may not open.
std::string driveAccessAdvice(const std::string& devicePath, const std::string& group, mode_t mode,
                              const std::string& user);

}  // namespace korvane
