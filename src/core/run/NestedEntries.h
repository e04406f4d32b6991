// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Entries of a run that lie inside a folder that is itself an entry: that folder's shredding
// reaches them, so on their own they would only be reported missing after it.

#include <functional>
#include <string>
#include <vector>

#include "shred/RunReport.h"

namespace korvane {

// Takes out of the list every entry that lies inside the folder of another entry, and gives
// each with the outermost such folder's entry. Folders are compared as the kernel reaches them
// (the folders on the way resolved, the entry's own name never: a link to a folder holds
// nothing of it). An entry that isVolume says is a volume holds nothing: its free space is
// filled, its contents are left alone.
std::vector<NestedEntry> dropNestedEntries(std::vector<std::string>& list,
                                           const std::function<bool(const std::string&)>& isVolume);

}  // namespace korvane
