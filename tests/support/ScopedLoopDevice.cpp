// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ScopedLoopDevice.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "support/TempDir.h"

namespace korvane::test {

ScopedLoopDevice::ScopedLoopDevice(const std::string& parent, long long bytes, unsigned char fill)
    : image_(parent + "/loop-image"), bytes_(bytes) {
    if (::geteuid() != 0) return;
    makeFileOfSize(image_, bytes, fill);
    // The folder names of tests hold no quote (mkdtemp under /tmp).
    FILE* out = ::popen(("losetup -f --show '" + image_ + "' 2>/dev/null").c_str(), "r");
    if (!out) return;
    char line[256] = {};
    if (std::fgets(line, sizeof line, out)) {
        device_ = line;
        while (!device_.empty() && (device_.back() == '\n' || device_.back() == ' ')) device_.pop_back();
    }
    if (::pclose(out) != 0) device_.clear();
}

ScopedLoopDevice::~ScopedLoopDevice() {
    // A device detached already is what was wanted; nothing else can be done here either way.
    if (!device_.empty()) {
        [[maybe_unused]] const int detached =
            std::system(("losetup -d '" + device_ + "' >/dev/null 2>&1").c_str());
    }
    ::unlink(image_.c_str());
}

std::vector<unsigned char> ScopedLoopDevice::contents() const {
    std::vector<unsigned char> data;
    const int fd = ::open(device_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return data;
    ::ioctl(fd, BLKFLSBUF, 0);  // drop cached pages: read what the device holds
    data.resize(static_cast<std::size_t>(bytes_));
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::pread(fd, data.data() + done, data.size() - done, static_cast<off_t>(done));
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    data.resize(done);
    ::close(fd);
    return data;
}

}  // namespace korvane::test
