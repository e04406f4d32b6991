// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The log window's words: the notices shown in place of a log, and a log that could not be
// written, above whatever is shown.

#include <string>

#include "log/LogView.h"

namespace korvane::desktop {

inline constexpr const char* kLoggingDisabledAtOpenText =
    "Logging is not enabled.\n  You can enable it in the Preferences";
inline constexpr const char* kLoggingDisabledText =
    "Logging is not enabled.\nYou can enable it in the Preferences.";
inline constexpr const char* kLogEmptyText = "The log is empty.";

// "The activity log was not written to PATH: REASON (WHAT WAS BEING DONE)".
std::string logWriteFailureText(const LogWriteFailure& failure);

// The whole text the window shows for what the logger sent.
std::string logViewText(const LogViewContent& content);

}  // namespace korvane::desktop
