// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/DeviceMapper.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>

#include "support/Command.h"

namespace korvane::test {
namespace {

// A device-mapper table line mapping count sectors from start onto lower at the same offset, so
// sector N of the device is sector N below.
std::string linearLine(long long start, long long count, const std::string& lower) {
    return std::to_string(start) + " " + std::to_string(count) + " linear " + lower + " " +
           std::to_string(start) + "\n";
}

// Sectors in this line fail every I/O.
std::string errorLine(long long start, long long count) {
    return std::to_string(start) + " " + std::to_string(count) + " error\n";
}

// dmsetup takes a table of several lines from a file (--table holds one line).
std::string writeTable(const std::string& name, const std::string& table) {
    const char* dir = std::getenv("TMPDIR");
    // Named after the device, in TMPDIR or /tmp; an empty result means the stream failed.
    const std::string path = std::string(dir && *dir ? dir : "/tmp") + "/" + name + ".table";
    std::ofstream out(path, std::ios::trunc);
    out << table;
    return out ? path : std::string();
}

std::string uniqueName() {
    static std::atomic<int> next{0};
    // Combines the process id with a counter shared by every device in the process, so names do
    // not clash between tests or between test programs running at once.
    return "korvane-test-" + std::to_string(::getpid()) + "-" + std::to_string(next++);
}

}  // namespace

std::string errorTable(const std::string& lower, long long sectors, std::vector<SectorRange> failing) {
    // Sorting by first is what lets the merge compare each range with the last merged range only.
    std::sort(failing.begin(), failing.end(),
              [](const SectorRange& a, const SectorRange& b) { return a.first < b.first; });
    // Clipped to the device, overlapping and touching ranges merged.
    std::vector<SectorRange> merged;
    for (const SectorRange& r : failing) {
        const long long first = std::max(r.first, 0LL);
        const long long end = std::min(r.first + r.count, sectors);
        if (end <= first) continue;
        // Over 100 sectors with ranges {90,20}, {10,5} and {12,8}: sorted and clipped these cover
        // 10 to 15, 12 to 20 and 90 to 100; 12 <= 15, so the first two merge into {10,10}, giving
        // linear 0 to 10, error 10 to 20, linear 20 to 90 and error 90 to 100. Touching ranges
        // such as {0,5} and {5,5} also merge.
        if (!merged.empty() && first <= merged.back().first + merged.back().count) {
            merged.back().count = std::max(merged.back().count, end - merged.back().first);
        } else {
            merged.push_back({first, end - first});
        }
    }
    std::string table;
    long long at = 0;
    for (const SectorRange& r : merged) {
        if (r.first > at) table += linearLine(at, r.first - at, lower);
        table += errorLine(r.first, r.count);
        at = r.first + r.count;
    }
    // Whatever lies after the last failing range maps straight through; with no ranges at all the
    // table is a single linear line.
    if (at < sectors) table += linearLine(at, sectors - at, lower);
    return table;
}

std::string DmDevice::unavailableReason() {
    // Checked in order of cost: root first, then the tool, then a real call that needs the kernel
    // driver.
    if (::geteuid() != 0) return "device-mapper needs root";
    if (findTool("dmsetup").empty()) return "dmsetup is not installed";
    // Without the kernel's driver there is no /dev/mapper/control to talk to.
    if (const CommandResult r = runCommand({"dmsetup", "version"}); !r.ok())
        return "this kernel has no device-mapper (dmsetup version: " + r.output + ")";
    return {};
}

DmDevice::DmDevice(const std::string& lower, long long sectors) : lower_(lower), sectors_(sectors) {
    // On failure name_ stays empty, so the destructor removes nothing and load reports error_.
    if (error_ = unavailableReason(); !error_.empty()) return;
    name_ = uniqueName();
    const std::string table = writeTable(name_, linearLine(0, sectors_, lower_));
    const std::vector<std::string> create{"dmsetup", "create", name_, table};
    const CommandResult r = runCommand(create);
    ::unlink(table.c_str());
    // The table file is removed before the result is checked, since dmsetup has read it by then.
    if (!r.ok()) {
        error_ = describe(create, r);
        name_.clear();
        return;
    }
    // The node appears once udev (or dmsetup itself, without udev) has made it.
    runCommand({"dmsetup", "mknodes", name_});
    // ready_ is set only after a successful create; the result of mknodes is not consulted.
    ready_ = true;
}

DmDevice::~DmDevice() {
    // --retry: a file system just unmounted may hold the device for a moment longer.
    if (!name_.empty()) runCommand({"dmsetup", "remove", "--retry", name_});
}

std::string DmDevice::load(const std::string& table) {
    // Without a device this returns error_, or "no device" when the constructor left no error.
    if (!ready_) return error_.empty() ? "no device" : error_;
    // --nolockfs: the file system above is not frozen and flushed first; the new table meets
    // whatever it writes next, as a disk that fails does.
    const std::string file = writeTable(name_, table);
    if (file.empty()) return "cannot write the table of " + name_;
    std::string failure;
    for (const std::vector<std::string>& step :
         {std::vector<std::string>{"dmsetup", "suspend", "--nolockfs", name_},
          std::vector<std::string>{"dmsetup", "load", name_, file},
          std::vector<std::string>{"dmsetup", "resume", name_}}) {
        // The first failing step stops the sequence and a resume is attempted, so the device is
        // not left suspended with its I/O held back.
        if (const CommandResult r = runCommand(step); !r.ok()) {
            runCommand({"dmsetup", "resume", name_});
            failure = describe(step, r);
            break;
        }
    }
    ::unlink(file.c_str());
    return failure;
}

std::string DmDevice::failSectors(const std::vector<SectorRange>& ranges) {
    return load(errorTable(lower_, sectors_, ranges));
}

std::string DmDevice::failEverything() { return load(errorLine(0, sectors_)); }

std::string DmDevice::makeFlakey(int upSeconds, int downSeconds, const std::string& features) {
    std::string table = "0 " + std::to_string(sectors_) + " flakey " + lower_ + " 0 " +
                        std::to_string(upSeconds) + " " + std::to_string(downSeconds);
    if (!features.empty()) {
        // The kernel wants the number of feature words ahead of them, counted as spaces plus one:
        // "error_writes" gives "1 error_writes".
        const auto words = 1 + std::count(features.begin(), features.end(), ' ');
        table += " " + std::to_string(words) + " " + features;
    }
    return load(table + "\n");
}

// A single linear line over the whole device undoes any earlier error or flakey table.
std::string DmDevice::heal() { return load(linearLine(0, sectors_, lower_)); }

}  // namespace korvane::test
