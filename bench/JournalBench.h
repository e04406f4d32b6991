// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The cost of wrapping a jbd2 journal: a loop-mounted ext4 image per journal size (4 KiB blocks),
// the journal wrapped in full, timed; journal blocks committed per second as the wrapper counts
// them (its lower bound) and as jbd2's own statistics count them. Needs root.

#include <cstdint>
#include <string>
#include <vector>

#include "BenchSupport.h"

namespace korvane::bench {

void benchJournal(const Options& o, const std::string& work);

}  // namespace korvane::bench
