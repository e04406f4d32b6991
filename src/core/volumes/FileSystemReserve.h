// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Free blocks that a file system keeps back from every ordinary write, the administrator's
// included, and which the administrator may lower for a while: ext4's reserved clusters (a
// sysfs file) and xfs's reserve pool (an ioctl). Both live in memory only: a remount gives the
// default back.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/Result.h"

namespace korvane {

enum class ReserveKind { Ext4Clusters, XfsPool };

struct FileSystemReserve {
    ReserveKind kind = ReserveKind::Ext4Clusters;
    // ext4: the sysfs file of the file system; xfs: empty (the ioctl goes to an open folder).
    std::string control;
};

// The reserve of the file system that holds the open folder; nullopt where it keeps none that
// we know of.
std::optional<FileSystemReserve> reserveOf(int folder, const std::string& sysRoot = "/sys");

// Its size now, in clusters or blocks. xfs answers only to an administrator (EPERM otherwise).
Result<std::uint64_t> readReserve(int folder, const FileSystemReserve& reserve);
Status setReserve(int folder, const FileSystemReserve& reserve, std::uint64_t value);

// "ext4" or "xfs", as records and messages name them.
const char* reserveKindName(ReserveKind kind);
std::optional<ReserveKind> reserveKindNamed(const std::string& name);

}  // namespace korvane
