// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How the rest of the program reaches the activity log: it never calls the log, it posts these
// notifications on the process's notification centre, and the log (when one is listening)
// hears them. Open starts a log, Log carries one line as its object, Close ends it; Flush is
// the log's own step between a close and the file. The names are fixed: other programs' logs
// and older versions of ours were made with them.

namespace korvane {

inline constexpr const char* kLoggerOpenNotification = "DovrelLoggerOpenNotification";
inline constexpr const char* kLoggerLogNotification = "DovrelLoggerLogNotification";
inline constexpr const char* kLoggerCloseNotification = "DovrelLoggerCloseNotification";
inline constexpr const char* kLoggerFlushNotification = "DovrelLoggerFlushNotification";

}  // namespace korvane
