// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/RawScan.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

namespace korvane::test {
namespace {

// The data regions of a regular file (SEEK_DATA / SEEK_HOLE); a device is one region.
std::vector<std::pair<off_t, off_t>> dataRegions(int fd, const struct stat& st) {
    std::vector<std::pair<off_t, off_t>> regions;
    if (!S_ISREG(st.st_mode)) {
        off_t end = 0;
        std::uint64_t bytes = 0;
        if (S_ISBLK(st.st_mode) && ::ioctl(fd, BLKGETSIZE64, &bytes) == 0) end = static_cast<off_t>(bytes);
        regions.emplace_back(0, end);
        return regions;
    }
    for (off_t at = 0; at < st.st_size;) {
        const off_t data = ::lseek(fd, at, SEEK_DATA);
        if (data < 0) break;  // ENXIO: nothing but a hole up to the end
        off_t hole = ::lseek(fd, data, SEEK_HOLE);
        if (hole < 0) hole = st.st_size;
        regions.emplace_back(data, hole);
        at = hole;
    }
    return regions;
}

}  // namespace

std::vector<std::size_t> countInRaw(const std::string& path, const std::vector<std::string>& needles) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return {};
    }
    // A block device's cached pages may be older than what a file system wrote through its
    // own mapping: drop them, so the scan reads what the device holds.
    if (S_ISBLK(st.st_mode)) ::ioctl(fd, BLKFLSBUF, 0);

    std::vector<std::size_t> counts(needles.size(), 0);
    std::size_t longest = 0;
    for (const std::string& n : needles) longest = std::max(longest, n.size());
    // Slabs overlap by the longest needle less one byte, so no occurrence is cut in two and
    // none is counted twice.
    const std::size_t keep = longest > 0 ? longest - 1 : 0;
    std::vector<char> buf((std::size_t{8} << 20) + keep);
    for (const auto& [begin, end] : dataRegions(fd, st)) {
        std::size_t have = 0;
        bool whole = S_ISBLK(st.st_mode) && end == 0;  // size unknown: read to the end
        for (off_t at = begin; whole || at < end;) {
            std::size_t want = buf.size() - have;
            if (!whole) want = std::min<std::size_t>(want, static_cast<std::size_t>(end - at));
            const ssize_t n = ::pread(fd, buf.data() + have, want, at);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            at += n;
            const std::size_t filled = have + static_cast<std::size_t>(n);
            const std::string_view slab(buf.data(), filled);
            for (std::size_t i = 0; i < needles.size(); ++i) {
                const std::string& needle = needles[i];
                if (needle.empty() || needle.size() > filled) continue;
                // Only matches that end in the new bytes: the kept tail was searched before.
                const std::size_t from = have >= needle.size() ? have - needle.size() + 1 : 0;
                for (std::size_t pos = slab.find(needle, from); pos != std::string_view::npos;
                     pos = slab.find(needle, pos + 1))
                    ++counts[i];
            }
            const std::size_t tail = std::min(keep, filled);
            std::copy(buf.begin() + static_cast<std::ptrdiff_t>(filled - tail),
                      buf.begin() + static_cast<std::ptrdiff_t>(filled), buf.begin());
            have = tail;
        }
    }
    ::close(fd);
    return counts;
}

std::size_t countInRaw(const std::string& path, const std::string& needle) {
    const std::vector<std::size_t> counts = countInRaw(path, std::vector<std::string>{needle});
    return counts.empty() ? 0 : counts.front();
}

}  // namespace korvane::test
