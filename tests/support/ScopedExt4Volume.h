#pragma once
// A real ext4 volume for a test: an image file in a folder of the test, mounted through a loop
// device. Needs root; mounted() tells whether it worked.

#include <string>

namespace korvane::test {

class ScopedExt4Volume {
public:
    // Makes parent/image of `bytes` with mkfs (another file system's, for one that is not ext4)
    // and mounts it on parent/name, which is also the volume's display name: a test that names
    // a volume by it gives one that no other test running beside it uses.
    ScopedExt4Volume(const std::string& parent, long long bytes, const std::string& mkfs = "mkfs.ext4 -q -F",
                     const std::string& name = "volume");
    ~ScopedExt4Volume();
    ScopedExt4Volume(const ScopedExt4Volume&) = delete;
    ScopedExt4Volume& operator=(const ScopedExt4Volume&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& path() const { return path_; }
    const std::string& image() const { return image_; }
    // Unmounts early, so the test can read the image as a disk would be read; true when done.
    bool unmount();

private:
    std::string image_;
    std::string path_;
    bool mounted_ = false;
};

}  // namespace korvane::test
