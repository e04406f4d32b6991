// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Keeping the free-space folder out of backups. Linux has no system backup service to ask: the
// tools people use (Déjà Dup, Timeshift, rsync scripts, Borg) each keep their own exclusion
// lists, and writing into those would change files the user did not choose. So this does
// nothing; the callers keep calling it where the volume lists say, which leaves one place to
// fill in should a desktop-wide service appear.

#include <string>

namespace korvane {

inline void excludePathFromBackup(const std::string& /*path*/) {}

}  // namespace korvane
