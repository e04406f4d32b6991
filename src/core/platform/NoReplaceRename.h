// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A rename that never replaces what is already at the target, also on file systems that refuse
// RENAME_NOREPLACE (network and some FUSE file systems answer EINVAL).

#include <string>

#include "platform/Result.h"

namespace korvane {

// The shape of renameat2(2), so that tests can stand in a file system without the flag.
using Renameat2Fn = int (*)(int, const char*, int, const char*, unsigned int);

// Renames `fromName` in the folder `fromDir` to `toName` in `toDir`. Fails with EEXIST when
// something, a dangling link included, already has the target name, and with EXDEV across
// file systems: a move is never a copy.
Status renameNoReplace(int fromDir, const std::string& fromName, int toDir, const std::string& toName,
                       Renameat2Fn rename2 = nullptr);

}  // namespace korvane
