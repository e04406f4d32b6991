#pragma once
// A real ext4 file system in an image file, loop-mounted for a test (root only), that the test
// can unmount and then search byte by byte for what survived, and check with e2fsck.

#include <cstddef>
#include <string>

namespace korvane::test {

class ScopedExt4Image {
public:
    // Makes parent/ext4.img of `bytes` with mkfs.ext4 and `mkfsOptions` (for example
    // "-b 4096 -J size=4") and mounts it on parent/ext4.
    ScopedExt4Image(const std::string& parent, long long bytes, const std::string& mkfsOptions = {});
    ~ScopedExt4Image();
    ScopedExt4Image(const ScopedExt4Image&) = delete;
    ScopedExt4Image& operator=(const ScopedExt4Image&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& path() const { return path_; }
    const std::string& image() const { return image_; }
    // Unmounts (everything is written to the image then); true when it is unmounted.
    bool unmount();
    // How many times `needle` occurs in the raw image.
    std::size_t occurrences(const std::string& needle) const;
    // e2fsck -fn finds nothing to mend.
    bool checksClean() const;

private:
    std::string image_;
    std::string path_;
    bool mounted_ = false;
};

}  // namespace korvane::test
