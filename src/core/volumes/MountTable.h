// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The kernel's table of mounts as /proc/self/mountinfo shows it. It is preferred to
// /proc/self/mounts because it carries the mount id (what statx reports for any path), the
// device number and the root of a bind mount.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Result.h"

namespace korvane {

// One line: "id parent maj:min root mountpoint options [optional...] - fstype source superoptions".
// Paths come back with the kernel's octal escapes (\040 \011 \012 \134) decoded.
struct MountEntry {
    std::uint64_t id = 0;
    std::uint64_t parentId = 0;
    unsigned major = 0;
    unsigned minor = 0;
    std::string root;  // the part of the file system seen at the mount point ("/" unless a bind)
    std::string mountPoint;
    std::string options;
    std::string fsType;  // "ext4", "fuse.sshfs", ...
    std::string source;  // "/dev/sda1", "server:/export", "tmpfs", ...
    std::string superOptions;
};

// Decodes the kernel's backslash-octal escapes; anything that is not a full escape stays as is.
std::string unescapeMountField(std::string_view field);

// Lines that do not have the fields above are passed over: the table is read whole even when
// a future kernel adds something this reader does not know.
std::vector<MountEntry> parseMountInfo(std::string_view text);

// Reads and parses the table at `path` (production: /proc/self/mountinfo).
Result<std::vector<MountEntry>> readMountTable(const std::string& path);

const MountEntry* findMountById(const std::vector<MountEntry>& table, std::uint64_t id);

}  // namespace korvane
