// SPDX-License-Identifier: GPL-3.0-or-later
#include "volumes/FreeBytes.h"

#include <linux/capability.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <iterator>

namespace korvane {

bool processMayUseReservedBlocks() {
    // An effective uid of 0 is enough, with no capability check.
    if (::geteuid() == 0) return true;
    // A version 3 header with pid 0 asks about the calling thread. Its answer fills
    // _LINUX_CAPABILITY_U32S_3 data words.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    // CAP_SYS_RESOURCE in the effective set is the capability that lets writes go into reserved
    // blocks.
    return (data[CAP_TO_INDEX(CAP_SYS_RESOURCE)].effective & CAP_TO_MASK(CAP_SYS_RESOURCE)) != 0;
}

// Without reserved blocks, only what an ordinary user may write is counted.
std::int64_t freeBytesAt(const std::string& path) { return freeBytesFor(path, false).fillable; }

FreeBytes freeBytesFor(const std::string& path, bool mayUseReservedBlocks) {
    struct statvfs s {};
    if (::statvfs(path.c_str(), &s) != 0) return {};
    const auto unit = static_cast<std::int64_t>(s.f_frsize);
    const auto all = static_cast<std::int64_t>(s.f_bfree) * unit;
    const auto user = static_cast<std::int64_t>(s.f_bavail) * unit;
    if (mayUseReservedBlocks) return {all, 0};
    // With f_frsize 4096, f_bfree 1000 and f_bavail 900, this gives 3,686,400 fillable and 409,600
    // reserved bytes.
    return {user, all > user ? all - user : 0};
}

std::string byteCountText(std::int64_t bytes) {
    static constexpr const char* kUnits[] = {"kB", "MB", "GB", "TB", "PB"};
    if (bytes < 1000) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    double value = static_cast<double>(bytes) / 1000.0;
    std::size_t unit = 0;
    // At 999.95 or more, "%.1f" would print "1000.0", so the next unit is used instead: 999,960
    // bytes shows as "1.0 MB". Values stop at PB.
    while (value >= 999.95 && unit + 1 < std::size(kUnits)) {
        value /= 1000.0;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
    return text;
}

}  // namespace korvane
