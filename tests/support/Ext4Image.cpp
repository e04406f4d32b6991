/*
 * Builds a real ext4 file system in an image file inside a test's folder, loop-mounts it, and
 * removes it all when the object dies. The constructor runs truncate, mkfs.ext4 and mount through
 * the shell in that order, stopping at the first failure so mounted_ stays false. occurrences and
 * checksClean read the raw image file, so they see everything the file system wrote once unmount
 * has succeeded.
 */
#include "Ext4Image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace korvane::test {
namespace {

// The test's own folder names hold no quote (mkdtemp under /tmp).
bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

}  // namespace

ScopedExt4Image::ScopedExt4Image(const std::string& parent, long long bytes, const std::string& mkfsOptions)
    : image_(parent + "/ext4.img"), path_(parent + "/ext4") {
    // As non-root, or when the mount folder already exists, nothing is made.
    if (::geteuid() != 0 || ::mkdir(path_.c_str(), 0755) != 0) return;
    if (!run("truncate -s " + std::to_string(bytes) + " '" + image_ + "'")) return;
    if (!run("mkfs.ext4 -q -F " + mkfsOptions + " '" + image_ + "'")) return;
    mounted_ = run("mount -o loop '" + image_ + "' '" + path_ + "'");
}

ScopedExt4Image::~ScopedExt4Image() {
    unmount();
    ::rmdir(path_.c_str());
    ::unlink(image_.c_str());
}

bool ScopedExt4Image::unmount() {
    // -d frees the loop device that mount -o loop took.
    if (mounted_ && run("umount -d '" + path_ + "'")) mounted_ = false;
    // Also true when the image was never mounted.
    return !mounted_;
}

std::size_t ScopedExt4Image::occurrences(const std::string& needle) const {
    const int fd = ::open(image_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || needle.empty()) {
        if (fd >= 0) ::close(fd);
        return 0;
    }
    // Read in slabs that overlap by the needle's length, so no occurrence is cut in two.
    std::vector<char> buf(std::size_t{8} << 20);
    // For needle "abcd" three bytes are carried over, enough to finish a match cut at a slab's
    // end.
    const std::size_t keep = needle.size() - 1;
    std::size_t have = 0;
    std::size_t count = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buf.data() + have, buf.size() - have);
        if (n <= 0) break;
        const std::size_t end = have + static_cast<std::size_t>(n);
        // Each pass searches from the slab's start, carried tail included; the tail is shorter
        // than the needle, so nothing is counted twice. Stepping one past a match lets matches
        // overlap.
        for (auto it = buf.begin();; ++it) {
            it =
                std::search(it, buf.begin() + static_cast<std::ptrdiff_t>(end), needle.begin(), needle.end());
            if (it == buf.begin() + static_cast<std::ptrdiff_t>(end)) break;
            ++count;
        }
        // min covers a read shorter than the carried length.
        const std::size_t tail = std::min(keep, end);
        std::copy(buf.begin() + static_cast<std::ptrdiff_t>(end - tail),
                  buf.begin() + static_cast<std::ptrdiff_t>(end), buf.begin());
        have = tail;
    }
    ::close(fd);
    return count;
}

// -n answers no to every repair, and the exit status is 0 only when nothing was found to mend.
bool ScopedExt4Image::checksClean() const { return run("e2fsck -fn '" + image_ + "'"); }

}  // namespace korvane::test
