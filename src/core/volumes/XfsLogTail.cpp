// SPDX-License-Identifier: GPL-3.0-or-later
#include "volumes/XfsLogTail.h"

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <thread>
#include <utility>

#include "volumes/BlockDevice.h"

namespace korvane {
namespace {

// A log sequence number, "cycle:block": ordered by cycle, then block.
std::optional<std::pair<long long, long long>> readLsn(const std::string& file) {
    // Waits on an xfs file system until the log tail, read from sysfs, reaches the log head read
    // at the start, polling every 250 ms until it passes, is cancelled or runs past three xfs sync
    // periods. A folder that is not on xfs, or whose log files cannot be read, gives NoXfsLog.
    // readLsn parses "cycle:block" into a pair, whose comparison orders log sequence numbers.
    std::ifstream in(file);
    long long cycle = 0, block = 0;
    char colon = 0;
    if (!(in >> cycle >> colon >> block) || colon != ':') return std::nullopt;
    return std::make_pair(cycle, block);
}

}  // namespace

LogTailWait waitForXfsLogTail(int folder, const std::string& sysRoot, const std::string& procRoot,
                              const std::function<bool()>& cancelled) {
    struct statfs fs {};
    struct stat st {};
    if (::fstatfs(folder, &fs) != 0 || fs.f_type != XFS_SUPER_MAGIC || ::fstat(folder, &st) != 0)
        return LogTailWait::NoXfsLog;
    const std::string device =
        blockDeviceDirectory(DeviceNumber{::major(st.st_dev), ::minor(st.st_dev)}, sysRoot);
    if (device.empty()) return LogTailWait::NoXfsLog;
    // The device directory's last component names the xfs sysfs folder: a directory ending in
    // "sda1" gives "/fs/xfs/sda1/log/".
    const std::string log = sysRoot + "/fs/xfs/" + device.substr(device.rfind('/') + 1) + "/log/";
    const auto head = readLsn(log + "log_head_lsn");
    if (!head) return LogTailWait::NoXfsLog;

    long long period = 3000;  // centiseconds
    std::ifstream(procRoot + "/sys/fs/xfs/xfssyncd_centisecs") >> period;
    // Centiseconds times 10 gives milliseconds, and three periods leave one to spare beyond the
    // log worker's two: 3000 gives 90 000 ms.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(period * 10 * 3);
    for (;;) {
        const auto tail = readLsn(log + "log_tail_lsn");
        if (!tail) return LogTailWait::NoXfsLog;
        // Pairs compare the cycle first, so a tail of 5:10 has passed a head of 4:900.
        if (*tail >= *head) return LogTailWait::Passed;
        if (cancelled && cancelled()) return LogTailWait::Cancelled;
        if (std::chrono::steady_clock::now() > deadline) return LogTailWait::TimedOut;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
}

}  // namespace korvane
