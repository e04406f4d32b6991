// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Files that are not files: device nodes, pipes and sockets. Their contents are not theirs (a
// disk, a terminal, another program), so they are never written; only their names go.

#include <sys/stat.h>

namespace korvane {

// "a block device", "a character device", "a named pipe", "a socket"; nullptr for anything else.
inline const char* specialFileKind(mode_t mode) {
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISSOCK(mode)) return "a socket";
    return nullptr;
}

}  // namespace korvane
