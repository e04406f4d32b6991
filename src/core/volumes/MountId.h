// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The mount that holds a path, by the id the kernel gives it: the same number as the first
// field of its mountinfo line. Matching by mount id rather than st_dev is what makes btrfs and
// other file systems with anonymous device numbers come out right.

#include <cstdint>
#include <string>

#include "platform/Result.h"

namespace korvane {

// Follows symbolic links in the path like stat() does: the question is where the data lives.
Result<std::uint64_t> mountIdOfPath(const std::string& path);

}  // namespace korvane
