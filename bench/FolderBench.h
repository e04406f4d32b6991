// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A folder of many small files shredded through the run driver at a fixed number of random
// passes, against GNU shred -u on every file at as many, and srm -r (secure-delete) at 38, 2 and
// 1 passes; beside the times, the bytes the folder's block device was given (its sectors
// written, from /sys), which do not depend on how busy the machine is.

#include <cstdint>
#include <string>

#include "BenchSupport.h"

namespace korvane::bench {

// A new folder of `count` files of `bytes` bytes of old data, on the disk and out of the page
// cache, as files kept for a while would be.
bool makeOldFolder(const std::string& folder, int count, std::int64_t bytes);

// The folder dropped as one item, `passes` random passes a chunk (0: the factory settings'
// 1 to 4), without the two confirmations; true when the folder and its holding folder are gone
// afterwards.
bool engineShredFolder(const std::string& folder, int passes = 0);

void benchFolder(const Options& o, const std::string& work);

}  // namespace korvane::bench
