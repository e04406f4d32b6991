// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// xfs writes a changed metadata block to its place lazily: until then only its log holds the new
// content, and the block itself keeps what it held before, possibly a deleted file's data. A
// block that the fill's own metadata takes and that is freed again before xfs got round to it
// keeps that data for good. Waiting until the log's tail has passed the head it has now means
// every metadata change made so far is in its place; xfs's log worker gets there within two of
// its periods (xfssyncd_centisecs, 30 s by default).

#include <functional>
#include <string>

namespace korvane {

enum class LogTailWait { Passed, NoXfsLog, TimedOut, Cancelled };

LogTailWait waitForXfsLogTail(int folder, const std::string& sysRoot, const std::string& procRoot,
                              const std::function<bool()>& cancelled);

}  // namespace korvane
