// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The activity log on disk. Each close replaces the whole file, and the previous log is
// destroyed like a shredded file, never just unlinked or renamed over: its blocks would keep
// the names of what was destroyed. The file is the owner's alone (0600, folder 0700), UTF-8 with
// CR LF line ends, and nothing here follows a symbolic link at the log's own name.

#include <functional>
#include <string>
#include <string_view>

#include "platform/Result.h"

namespace korvane {

// Overwrites a file in place with the current passes, without progress (the engine's fork
// writer). Handed a path that held a regular file with a single link a moment before.
using OldLogShredder = std::function<void(const std::string& path)>;

// Destroys the log at path: a regular file with no other name is overwritten through the
// shredder, then whatever is there (file, link, FIFO...) is removed; a link is removed, not
// followed. Nothing there is success; a folder there is an error and is left alone.
Status destroyLogFile(const std::string& path, const OldLogShredder& shredder);

// How the new text waits before it takes the log's name. Anonymous (O_TMPFILE) leaves nothing
// behind if the process dies; Named is for file systems without O_TMPFILE, and is chosen by
// itself when the anonymous file cannot be made.
enum class TempFileKind { Anonymous, Named };

// Writes text as the new log at path, atomically: a temporary file in the log's folder, 0600,
// flushed to the disk, then linked in under the log's name without replacing anything. The
// folders are made (0700) where missing. Should something have taken the name since the
// previous log was destroyed (another process closing its log), it is destroyed as a previous
// log and the link tried again, a few times at most; a folder in the way is never touched.
Status writeLogFile(const std::string& path, std::string_view text, const OldLogShredder& shredder,
                    TempFileKind kind = TempFileKind::Anonymous);

struct LogFileText {
    enum class State {
        Missing,     // nothing at the path
        Unreadable,  // something there that is not a readable regular UTF-8 file (links included)
        Read,
    };
    State state = State::Missing;
    std::string text;
};
// Reads the whole log file for display; links are not followed and only regular files are
// opened, so a FIFO or device in its place can neither block nor be disturbed.
LogFileText readLogFile(const std::string& path);

// Makes dir and its missing parents, each 0700.
Status makeFolders(const std::string& dir);

}  // namespace korvane
