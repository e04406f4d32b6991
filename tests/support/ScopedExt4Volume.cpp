#include "support/ScopedExt4Volume.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace korvane::test {
namespace {

// The test's own folder names hold no quote or blank (mkdtemp under /tmp).
bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

}  // namespace

ScopedExt4Volume::ScopedExt4Volume(const std::string& parent, long long bytes, const std::string& mkfs,
                                   const std::string& name)
    : image_(parent + "/image"), path_(parent + "/" + name) {
    if (::geteuid() != 0 || ::mkdir(path_.c_str(), 0755) != 0) return;
    if (!run("truncate -s " + std::to_string(bytes) + " '" + image_ + "'")) return;
    if (!run(mkfs + " '" + image_ + "'")) return;
    mounted_ = run("mount -o loop '" + image_ + "' '" + path_ + "'");
}

bool ScopedExt4Volume::unmount() {
    if (mounted_ && run("umount -d '" + path_ + "'")) mounted_ = false;
    return !mounted_;
}

ScopedExt4Volume::~ScopedExt4Volume() {
    // -d frees the loop device that mount -o loop took.
    if (mounted_) run("umount -d '" + path_ + "'");
    ::rmdir(path_.c_str());
    ::unlink(image_.c_str());
}

}  // namespace korvane::test
