// SPDX-License-Identifier: GPL-3.0-or-later
#include "volumes/CopyOnWrite.h"

#include <fcntl.h>
#include <sys/vfs.h>

#include <array>

#include "platform/UniqueFd.h"

namespace korvane {
namespace {

struct CopyOnWriteType {
    long long magic;
    const char* name;
};

// The kernel's super-block magic numbers (linux/magic.h holds only some of them).
constexpr std::array<CopyOnWriteType, 4> kCopyOnWriteTypes{{
    {0x9123683E, "btrfs"},
    {0x2FC12FC1, "zfs"},
    {0xCA451A4E, "bcachefs"},
    {0x3434, "nilfs2"},
}};

}  // namespace

std::optional<std::string> copyOnWriteFileSystemOfType(long long fileSystemType) {
    // f_type is a signed word: a magic number with its top bit set may come back negative.
    const auto magic = fileSystemType & 0xFFFFFFFFLL;
    for (const auto& type : kCopyOnWriteTypes)
        if (type.magic == magic) return std::string(type.name);
    return std::nullopt;
}

std::optional<std::string> copyOnWriteFileSystemOf(const std::string& path) {
    // O_PATH opens a link as itself and needs no right to read what it opens.
    const UniqueFd item(::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct statfs fs {};
    if (!item || ::fstatfs(item.get(), &fs) != 0) return std::nullopt;
    return copyOnWriteFileSystemOfType(static_cast<long long>(fs.f_type));
}

}  // namespace korvane
