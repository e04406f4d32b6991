// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A device-mapper device between a loop device and a file system, to make a disk fail for
// real: an error range over chosen sectors, a flakey device, or a healthy device switched to
// failing everywhere while a program writes to it (dmsetup suspend, load, resume). Its name
// is unique to the test process ("korvane-test-PID-N"); it is removed by name when the
// object goes. Needs root and a kernel with device-mapper.

#include <string>
#include <vector>

namespace korvane::test {

// 512-byte sectors of the device: first and how many.
struct SectorRange {
    long long first = 0;
    long long count = 0;
};

// The table of a device of `sectors` over `lower` that fails the given ranges and maps the
// rest straight through: one line per segment, ranges sorted, overlaps merged, clipped to
// the device.
std::string errorTable(const std::string& lower, long long sectors, std::vector<SectorRange> failing);

class DmDevice {
public:
    // Why device-mapper cannot be used here ("" when it can): no root, no dmsetup, a kernel
    // without it.
    static std::string unavailableReason();

    // A straight (linear) device over all `sectors` of lower.
    DmDevice(const std::string& lower, long long sectors);
    ~DmDevice();
    DmDevice(const DmDevice&) = delete;
    DmDevice& operator=(const DmDevice&) = delete;

    bool ready() const { return ready_; }
    const std::string& error() const { return error_; }
    const std::string& name() const { return name_; }
    std::string path() const { return "/dev/mapper/" + name_; }

    // Each replaces the table while the device is in use: writes in flight finish first, the
    // ones after see the new table. "" when it worked, else dmsetup's words.
    std::string failSectors(const std::vector<SectorRange>& ranges);
    std::string failEverything();
    // dm-flakey: up for upSeconds, then unreliable for downSeconds, in turn; features as the
    // kernel's flakey target takes them ("error_writes", "drop_writes").
    std::string makeFlakey(int upSeconds, int downSeconds, const std::string& features = "error_writes");
    std::string heal();  // straight through again

private:
    std::string load(const std::string& table);

    std::string lower_;
    long long sectors_ = 0;
    std::string name_;
    std::string error_;
    bool ready_ = false;
};

}  // namespace korvane::test
