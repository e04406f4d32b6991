// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A loop block device over an image file in a test's folder, detached by name when the test
// ends. Needs root; attached() tells whether it worked.

#include <string>
#include <vector>

namespace korvane::test {

class ScopedLoopDevice {
public:
    // Makes parent/loop-image of `bytes` (filled with `fill`) and attaches it.
    ScopedLoopDevice(const std::string& parent, long long bytes, unsigned char fill = 0x11);
    ~ScopedLoopDevice();
    ScopedLoopDevice(const ScopedLoopDevice&) = delete;
    ScopedLoopDevice& operator=(const ScopedLoopDevice&) = delete;

    bool attached() const { return !device_.empty(); }
    const std::string& device() const { return device_; }  // "/dev/loopN"
    // Every byte of the device, read past the page cache.
    std::vector<unsigned char> contents() const;

private:
    std::string image_;
    std::string device_;
    long long bytes_;
};

}  // namespace korvane::test
