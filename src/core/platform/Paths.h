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

// lstat: the item itself, never what a link points to; nullopt when nothing is there.
std::optional<struct stat> statNoFollow(const std::string& path);
bool existsNoFollow(const std::string& path);
bool isRealDirectory(const std::string& path);  // a folder, not a link to one
// A folder on which another file system is mounted (its mount differs from its parent's).
bool isMountPoint(const std::string& path);

}  // namespace korvane
