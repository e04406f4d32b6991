// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/LoopDevice.h"

#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace korvane::test {

LoopDevice::LoopDevice(const std::string& image) {
    const UniqueFd backing(::open(image.c_str(), O_RDWR | O_CLOEXEC));
    if (!backing) {
        error_ = "open " + image + ": " + std::strerror(errno);
        return;
    }
    const UniqueFd control(::open("/dev/loop-control", O_RDWR | O_CLOEXEC));
    if (!control) {
        error_ = std::string("open /dev/loop-control: ") + std::strerror(errno);
        return;
    }
    // Tests beside this one take free devices at the same time: a device found free may be
    // taken before it is configured (EBUSY); ask for another.
    for (int attempt = 0; attempt < 64; ++attempt) {
        const int number = ::ioctl(control.get(), LOOP_CTL_GET_FREE);
        if (number < 0) {
            error_ = std::string("LOOP_CTL_GET_FREE: ") + std::strerror(errno);
            return;
        }
        const std::string device = "/dev/loop" + std::to_string(number);
        UniqueFd fd(::open(device.c_str(), O_RDWR | O_CLOEXEC));
        if (!fd) {
            error_ = "open " + device + ": " + std::strerror(errno);
            continue;
        }
        loop_config config{};
        config.fd = static_cast<__u32>(backing.get());
        // Detached by the kernel once nobody has it open: a test that dies leaves nothing.
        config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
        if (::ioctl(fd.get(), LOOP_CONFIGURE, &config) == 0) {
            fd_ = std::move(fd);
            device_ = device;
            error_.clear();
            return;
        }
        error_ = "LOOP_CONFIGURE " + device + ": " + std::strerror(errno);
        if (errno != EBUSY) return;
    }
}

long long sectorsWritten(const std::string& device) {
    std::string name = device;
    // /dev/mapper/NAME is a link to ../dm-N, whose statistics are under /sys/block/dm-N.
    char resolved[4096];
    if (name.find('/') != std::string::npos && ::realpath(name.c_str(), resolved)) name = resolved;
    if (const auto slash = name.rfind('/'); slash != std::string::npos) name = name.substr(slash + 1);
    std::ifstream stat("/sys/block/" + name + "/stat");
    long long field = 0;
    for (int i = 0; i < 7; ++i)
        if (!(stat >> field)) return -1;
    return field;
}

}  // namespace korvane::test
