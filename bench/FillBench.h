// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The free-space fill of a size-limited tmpfs through the run driver, against dd filling the same
// tmpfs from /dev/zero; each followed by deleting what it wrote.

#include <string>

#include "BenchSupport.h"

namespace korvane::bench {

// Mounts the tmpfs under `work` for the comparison and unmounts it afterwards.
void benchFill(const Options& o, const std::string& work);

}  // namespace korvane::bench
