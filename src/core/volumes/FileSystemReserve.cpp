// SPDX-License-Identifier: GPL-3.0-or-later
#include "volumes/FileSystemReserve.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <xfs/xfs.h>

#include <cerrno>
#include <charconv>
#include <string_view>

#include "platform/UniqueFd.h"
#include "volumes/BlockDevice.h"

namespace korvane {
namespace {

// A short sysfs file read whole: its number, or why not.
Result<std::uint64_t> readNumber(const std::string& path) {
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return Error::fromErrno("cannot read " + path);
    char text[32];
    const ssize_t n = ::read(fd.get(), text, sizeof text - 1);
    if (n <= 0) return Error::fromErrno("cannot read " + path, n < 0 ? errno : EIO);
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text, text + n, value);
    if (ec != std::errc()) return Error{EINVAL, path + " holds no number"};
    return value;
}

Status writeNumber(const std::string& path, std::uint64_t value) {
    const UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
    if (!fd) return Error::fromErrno("cannot write " + path);
    const std::string text = std::to_string(value) + "\n";
    const ssize_t n = ::write(fd.get(), text.data(), text.size());
    if (n != static_cast<ssize_t>(text.size()))
        return Error::fromErrno("cannot write " + path, n < 0 ? errno : EIO);
    return {};
}

}  // namespace

std::optional<FileSystemReserve> reserveOf(int folder, const std::string& sysRoot) {
    struct statfs fs {};
    struct stat st {};
    if (::fstatfs(folder, &fs) != 0 || ::fstat(folder, &st) != 0) return std::nullopt;
    if (fs.f_type == EXT4_SUPER_MAGIC) {
        // ext2, ext3 and ext4 all run on the ext4 driver, which names its sysfs folder after the
        // block device (sda1, dm-0, loop3), the same name as the device's own sysfs folder.
        const std::string device =
            blockDeviceDirectory(DeviceNumber{::major(st.st_dev), ::minor(st.st_dev)}, sysRoot);
        if (device.empty()) return std::nullopt;
        const std::string name = device.substr(device.rfind('/') + 1);
        FileSystemReserve reserve{ReserveKind::Ext4Clusters,
                                  sysRoot + "/fs/ext4/" + name + "/reserved_clusters"};
        struct stat control {};
        if (::stat(reserve.control.c_str(), &control) != 0) return std::nullopt;
        return reserve;
    }
    if (fs.f_type == XFS_SUPER_MAGIC) return FileSystemReserve{ReserveKind::XfsPool, {}};
    return std::nullopt;
}

Result<std::uint64_t> readReserve(int folder, const FileSystemReserve& reserve) {
    if (reserve.kind == ReserveKind::Ext4Clusters) return readNumber(reserve.control);
    xfs_fsop_resblks_t pool{};
    if (::ioctl(folder, XFS_IOC_GET_RESBLKS, &pool) != 0)
        return Error::fromErrno("cannot read the xfs reserve pool");
    return static_cast<std::uint64_t>(pool.resblks);
}

Status setReserve(int folder, const FileSystemReserve& reserve, std::uint64_t value) {
    if (reserve.kind == ReserveKind::Ext4Clusters) return writeNumber(reserve.control, value);
    // A pool set larger than the free space left takes what there is and refills itself as
    // blocks are freed: putting it back while the fill files still hold the volume is fine.
    xfs_fsop_resblks_t pool{};
    pool.resblks = value;
    if (::ioctl(folder, XFS_IOC_SET_RESBLKS, &pool) != 0)
        return Error::fromErrno("cannot set the xfs reserve pool");
    return {};
}

const char* reserveKindName(ReserveKind kind) { return kind == ReserveKind::Ext4Clusters ? "ext4" : "xfs"; }

std::optional<ReserveKind> reserveKindNamed(const std::string& name) {
    if (name == "ext4") return ReserveKind::Ext4Clusters;
    if (name == "xfs") return ReserveKind::XfsPool;
    return std::nullopt;
}

}  // namespace korvane
