// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// File systems that never write a file's data in place: an overwrite goes to new blocks and the
// old ones keep what they held until the file system reuses them. Overwriting an item there is
// as uncertain as on a solid-state disk; the free-space fill still reaches the blocks that are
// free.

#include <optional>
#include <string>

namespace korvane {

// The name of the copy-on-write file system of a statfs f_type ("btrfs", "zfs", "bcachefs",
// "nilfs2"), nullopt for any other.
std::optional<std::string> copyOnWriteFileSystemOfType(long long fileSystemType);

// The copy-on-write file system the item at path lies on (the item itself, never what a
// symbolic link points to), nullopt for any other or when the path cannot be looked at.
std::optional<std::string> copyOnWriteFileSystemOf(const std::string& path);

}  // namespace korvane
