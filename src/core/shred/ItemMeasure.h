// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What an item holds as a run finds it before beginning: its files, and their data as far as an
// overwrite reaches it, for the run's progress figures. The walk reads only: it never follows a
// symbolic link and never enters another mounted file system, as the shredding never does.

#include <string>

#include "shred/RunProgress.h"

namespace korvane {

// The item at `path` (a file, a folder with everything below it, a link), and how many times
// its files are overwritten before they are gone. An item that cannot be looked at measures 0.
EntryMeasure measureItem(const std::string& path, bool sandboxed);

}  // namespace korvane
