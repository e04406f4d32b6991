// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Settings for one run only (--set KEY=VALUE, --passes N): a script can ask for three passes
// without changing the settings file that the windows share. They are committed to the run's
// settings in memory and never written.

#include <string>
#include <vector>

#include "platform/Result.h"
#include "settings/Preferences.h"

namespace korvane::cli {

// The "NumberOfWrites" position that gives this many passes per chunk; the error lists the
// numbers that have one.
Result<std::int64_t> numberOfWritesForPasses(const std::string& passes);

// Checks every override first and changes nothing when one is wrong; then sets them in order
// (--passes last, over a NumberOfWrites of --set) and commits them.
Status applyRunSettings(const std::vector<std::string>& sets, const std::optional<std::string>& passes,
                        Preferences& preferences);

}  // namespace korvane::cli
