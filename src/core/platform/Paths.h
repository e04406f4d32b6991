// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Path strings as the engine handles them: plain byte strings, no normalisation beyond what a
// user would call the same path, and nothing that touches the file system except where stated.

#include <sys/stat.h>

#include <optional>
#include <string>

namespace korvane {

// "/a//b/" -> "/a/b": duplicate and trailing slashes removed ("/" stays "/").
std::string standardizedPath(const std::string& path);
// The folder holding the path's last component ("/a/b" -> "/a", "b" -> ".", "/a" -> "/").
std::string parentPath(const std::string& path);
std::string lastPathComponent(const std::string& path);
std::string appendPath(const std::string& folder, const std::string& name);
bool hasSuffix(const std::string& s, const std::string& suffix);
// The path with every link resolved (realpath); nullopt when it does not resolve.
std::optional<std::string> realPath(const std::string& path);

// These reach the item through its opened parent folder, so paths longer than PATH_MAX work;
// the item itself is never followed if it is a link.

// lstat: the item itself, never what a link points to; nullopt when nothing is there.
std::optional<struct stat> statNoFollow(const std::string& path);
bool existsNoFollow(const std::string& path);
bool isRealDirectory(const std::string& path);  // a folder, not a link to one
// An item on which another file system is mounted (a folder, or a file bind-mounted over one):
// its mount differs from its parent folder's.
bool isMountPoint(const std::string& path);
// chmod of the item itself, never through a link. False (errno set) on failure.
bool chmodNoFollow(const std::string& path, mode_t mode);
// unlink of a non-folder item (a link is removed as a link). False (errno set) on failure.
bool unlinkItem(const std::string& path);

}  // namespace korvane
