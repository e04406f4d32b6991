// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A loop block device over an image file, for as long as this object (or anything that still
// has the device open: a mount, a device-mapper table) lives. It is attached with the kernel's
// auto-clear flag and held open, so it is detached even when the test process dies without
// running a destructor. Needs root.

#include <string>

#include "platform/UniqueFd.h"

namespace korvane::test {

class LoopDevice {
public:
    LoopDevice() = default;
    // Attaches image; device() is empty and error() says why when that failed.
    explicit LoopDevice(const std::string& image);
    ~LoopDevice() = default;
    LoopDevice(LoopDevice&&) noexcept = default;
    LoopDevice& operator=(LoopDevice&&) noexcept = default;

    bool attached() const { return fd_.valid(); }
    const std::string& device() const { return device_; }  // "/dev/loopN"
    const std::string& error() const { return error_; }
    // Lets go of the device: it is detached at once, or when its last user (a mount) is gone.
    void release() { fd_.reset(); }

private:
    korvane::UniqueFd fd_;
    std::string device_;
    std::string error_;
};

// 512-byte sectors the block device has written since it appeared (field 7 of its stat file
// in sysfs); -1 when it cannot be read. Takes "/dev/loopN", "/dev/mapper/NAME" or "loopN".
long long sectorsWritten(const std::string& device);

}  // namespace korvane::test
