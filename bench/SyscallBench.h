// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Counts the system calls of one shredding of the folder of small files under strace -f -c:
// the engine's (which must make no sleep call) beside shred -u's and srm's.

#include <string>

#include "BenchSupport.h"

namespace korvane::bench {

void benchSyscalls(const Options& o, const std::string& work);

// The child that strace watches: shreds the folder through the engine; 0 when it is gone.
int shredFolderChild(const std::string& folder);

}  // namespace korvane::bench
