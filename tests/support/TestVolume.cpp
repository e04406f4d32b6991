// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TestVolume.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "platform/UniqueFd.h"
#include "support/Command.h"
#include "support/RawScan.h"

namespace korvane::test {
namespace {

// Each /proc/filesystems line holds an optional "nodev", a tab and the type name. Only the text
// after the last tab is compared, and exactly, so "ext4" does not match "ext4dev".
bool kernelHas(const char* type) {
    std::ifstream list("/proc/filesystems");
    for (std::string line; std::getline(list, line);) {
        const auto tab = line.rfind('\t');
        if (line.substr(tab == std::string::npos ? 0 : tab + 1) == type) return true;
    }
    return false;
}

// Must be called right after the failing system call, before anything else can overwrite errno.
std::string systemError(const std::string& what) { return what + ": " + std::strerror(errno); }

// mkfs for the kind, with the spec's options, on image.
std::vector<std::string> mkfsCommand(const VolumeSpec& s, const std::string& image) {
    std::vector<std::string> argv;
    const std::string block = std::to_string(s.blockSize);
    switch (s.kind) {
        case FsKind::Ext2:
        case FsKind::Ext3:
        case FsKind::Ext4:
            // Gives mkfs.ext2, mkfs.ext3 or mkfs.ext4. -F makes mke2fs proceed on a plain image
            // file instead of asking.
            argv = {"mkfs." + std::string(fsKindName(s.kind)), "-q", "-F"};
            if (s.blockSize) argv.insert(argv.end(), {"-b", block});
            // Only ext3 and ext4 have a journal to turn off: "^has_journal" clears the feature.
            if (s.kind != FsKind::Ext2 && !s.journal) argv.insert(argv.end(), {"-O", "^has_journal"});
            // -J size is in MiB, so journalBytes is shifted right by 20 and raised to at least 1.
            // 3 MiB plus one byte gives 3, and 100 KiB gives 1.
            if (s.kind != FsKind::Ext2 && s.journal && s.journalBytes > 0)
                argv.insert(argv.end(),
                            {"-J", "size=" + std::to_string(std::max(1LL, s.journalBytes >> 20))});
            break;
        case FsKind::Xfs:
            argv = {"mkfs.xfs", "-q", "-f"};
            if (s.blockSize) argv.insert(argv.end(), {"-b", "size=" + block});
            break;
        case FsKind::Btrfs:
            argv = {"mkfs.btrfs", "-q", "-f"};
            if (s.blockSize) argv.insert(argv.end(), {"-s", block});
            break;
        case FsKind::Vfat:
            argv = {"mkfs.vfat"};
            // mkfs.vfat -s counts 512-byte sectors per cluster: blockSize 4096 gives 8, and
            // anything below 1024 gives 1.
            if (s.blockSize) argv.insert(argv.end(), {"-s", std::to_string(std::max(1, s.blockSize / 512))});
            break;
        case FsKind::Exfat:
            argv = {"mkfs.exfat"};
            if (s.blockSize) argv.insert(argv.end(), {"-c", block});
            break;
    }
    // Extra options come after the kind's own, and the image always comes last, where every mkfs
    // here takes its target.
    argv.insert(argv.end(), s.mkfsOptions.begin(), s.mkfsOptions.end());
    argv.push_back(image);
    return argv;
}

// The FUSE driver Debian has for a kind the kernel may lack.
std::string fuseDriverFor(FsKind kind) {
    // An empty result means there is no FUSE fallback for the kind; make() then reports the volume
    // unavailable.
    if (kind == FsKind::Vfat) return "fusefat";
    if (kind == FsKind::Exfat) return "mount.exfat-fuse";
    return {};
}

// Collects the driver's output for a failure message. A log that cannot be opened gives "", and
// reading stops at end of file or on the first error.
std::string readLog(const std::string& path) {
    std::string text;
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    char buffer[4096];
    for (ssize_t n; fd && (n = ::read(fd.get(), buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

// A mount point lies on a different device from its parent folder. A failed stat of either path
// counts as not a mount point.
bool isMountPoint(const std::string& path) {
    struct stat here {};
    struct stat parent {};
    return ::stat(path.c_str(), &here) == 0 && ::stat((path + "/..").c_str(), &parent) == 0 &&
           here.st_dev != parent.st_dev;
}

}  // namespace

// These strings serve as the type for mount(2), as the entry looked up in /proc/filesystems and as
// the mkfs.<name> suffix.
const char* fsKindName(FsKind kind) {
    switch (kind) {
        case FsKind::Ext2:
            return "ext2";
        case FsKind::Ext3:
            return "ext3";
        case FsKind::Ext4:
            return "ext4";
        case FsKind::Xfs:
            return "xfs";
        case FsKind::Btrfs:
            return "btrfs";
        case FsKind::Vfat:
            return "vfat";
        case FsKind::Exfat:
            return "exfat";
    }
    return "";
}

// Members initialise in declaration order, so spec_ is already moved in when image_ and path_ read
// spec_.name. mount() runs only if make() succeeded; either failure leaves whyNot_ set.
TestVolume::TestVolume(const std::string& parent, VolumeSpec spec)
    : spec_(std::move(spec)), image_(parent + "/" + spec_.name + ".img"), path_(parent + "/" + spec_.name) {
    if (make()) mount();
}

// Stores the reason and whether it counts as unavailable (a skip) rather than a failure. It
// returns false so callers can write return fail(...).
bool TestVolume::fail(std::string why, bool unavailable) {
    whyNot_ = std::move(why);
    unavailable_ = unavailable;
    return false;
}

bool TestVolume::make() {
    // Every check that can make the volume unavailable runs before anything is created, so a
    // machine lacking a piece leaves nothing on disk.
    if (::geteuid() != 0) return fail("a loop-mounted volume needs root", true);
    const char* type = fsKindName(spec_.kind);
    // When the kernel lacks the type, an installed FUSE driver stands in; fuse_ then routes
    // mount() to mountFuse().
    if (!kernelHas(type)) {
        const std::string driver = fuseDriverFor(spec_.kind);
        if (driver.empty() || findTool(driver).empty())
            return fail(std::string("this kernel has no ") + type +
                            (driver.empty() ? "" : " and " + driver + " is not installed"),
                        true);
        fuse_ = true;
    }
    const std::vector<std::string> mkfs = mkfsCommand(spec_, image_);
    if (findTool(mkfs.front()).empty()) return fail(mkfs.front() + " is not installed", true);
    if (spec_.throughDeviceMapper)
        if (std::string why = DmDevice::unavailableReason(); !why.empty()) return fail(why, true);

    // madeMountPoint_ gates removal of the folder and image in the destructor. If mkdir fails, for
    // example because a folder of that name exists, nothing by that name is removed later.
    if (::mkdir(path_.c_str(), 0755) != 0) return fail(systemError("mkdir " + path_));
    madeMountPoint_ = true;
    {
        // O_EXCL refuses an existing image. ftruncate makes the file sparse at spec_.bytes, and
        // the inner scope closes it before mkfs opens it.
        const UniqueFd image(::open(image_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!image) return fail(systemError("create " + image_));
        if (::ftruncate(image.get(), spec_.bytes) != 0) return fail(systemError("truncate " + image_));
    }
    if (const CommandResult r = runCommand(mkfs); !r.ok()) return fail(describe(mkfs, r));
    loop_ = LoopDevice(image_);
    if (!loop_.attached()) return fail(loop_.error());
    if (spec_.throughDeviceMapper) {
        // Device-mapper counts 512-byte sectors: 64 MiB gives 131072 sectors. A remainder below
        // 512 bytes is left outside the device.
        dm_ = std::make_unique<DmDevice>(loop_.device(), spec_.bytes / 512);
        if (!dm_->ready()) return fail(dm_->error());
    }
    return true;
}

std::string TestVolume::device() const { return dm_ ? dm_->path() : loop_.device(); }

bool TestVolume::mount() {
    // Calling again while mounted does nothing. Without an attached loop device there is nothing
    // to mount, and whyNot_ keeps make()'s reason.
    if (mounted_) return true;
    if (!loop_.attached()) return false;
    if (fuse_) return mountFuse();
    if (::mount(device().c_str(), path_.c_str(), fsKindName(spec_.kind), 0,
                spec_.mountOptions.empty() ? nullptr : spec_.mountOptions.c_str()) != 0)
        return fail(systemError("mount " + device() + " on " + path_ + " (" + fsKindName(spec_.kind) + ", " +
                                spec_.mountOptions + ")"));
    // Keeps whyNot_ "" while mounted, which a remount after an earlier failure depends on.
    whyNot_.clear();
    return mounted_ = true;
}

bool TestVolume::mountFuse() {
    // Builds "driver [-f] [-o options] device mountpoint". For vfat with mountOptions "uid=0" this
    // gives "fusefat -f -o rw+,uid=0 <device> <path>".
    std::vector<std::string> argv{findTool(fuseDriverFor(spec_.kind))};
    std::string options = spec_.kind == FsKind::Vfat ? "rw+" : "";  // fusefat mounts read-only unless told
    if (!spec_.mountOptions.empty()) options += (options.empty() ? "" : ",") + spec_.mountOptions;
    if (spec_.kind == FsKind::Vfat) argv.emplace_back("-f");  // ours to wait for: it writes until it exits
    if (!options.empty()) argv.insert(argv.end(), {"-o", options});
    argv.insert(argv.end(), {device(), path_});
    // The log sits beside the mount point, not inside it, so the mount does not hide it; the
    // destructor unlinks it.
    const std::string log = path_ + ".driver.log";
    // execv takes a NULL-terminated char* array. These pointers point into argv's strings, which
    // stay alive through the fork.
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return fail(systemError("fork"));
    if (pid == 0) {
        // dup2 copies without close-on-exec, so descriptors 0, 1 and 2 survive execv while the
        // originals close. Status 127 reports that execv itself failed.
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    // Ready once the mount is there; a driver that ends first either put itself in the
    // background (exFAT's does, with status 0) or failed.
    for (const auto give = std::chrono::steady_clock::now() + std::chrono::seconds(60);;) {
        // Polls every 2 ms for up to 60 seconds.
        if (isMountPoint(path_)) break;
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            if (isMountPoint(path_)) break;
            // The driver ended without a mount: its log says why.
            return fail(argv.front() + " could not mount " + device() + ": " + readLog(log));
        }
        // On timeout the driver is killed and reaped, so no zombie is left behind.
        if (std::chrono::steady_clock::now() > give) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            return fail(argv.front() + " did not mount " + device() + " within a minute");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    int status = 0;
    // A driver that already exited, having backgrounded itself, leaves nothing to wait for.
    // Otherwise its pid is kept so unmount() can wait for it and the destructor can stop it.
    fuseDriver_ = ::waitpid(pid, &status, WNOHANG) == pid ? -1 : pid;
    whyNot_.clear();
    return mounted_ = true;
}

// Both steps always run, and either failing makes the result false. When the volume is neither
// mounted nor under FUSE, the result is true.
bool TestVolume::sync() const {
    bool synced = true;
    if (mounted_) {
        const UniqueFd fd(::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        synced = fd && ::syncfs(fd.get()) == 0;
    }
    // A FUSE driver writes to the device through the device's own page cache, which the image
    // file does not see until it is flushed.
    if (fuse_) {
        // this-> is needed because the local variable named device hides the method.
        const UniqueFd device(::open(this->device().c_str(), O_RDONLY | O_CLOEXEC));
        synced = synced && device && ::fsync(device.get()) == 0;
    }
    return synced;
}

bool TestVolume::unmount() {
    if (!mounted_) return true;
    sync();
    // A failed umount, for example EBUSY, keeps mounted_ true and leaves the reason in whyNot_.
    if (::umount2(path_.c_str(), 0) != 0) {
        whyNot_ = systemError("umount " + path_);
        return false;
    }
    // A foreground FUSE driver may still be writing what it held when the mount went.
    if (fuseDriver_ > 0) {
        // Retries only on EINTR; any other error ends the wait.
        while (::waitpid(fuseDriver_, nullptr, 0) < 0 && errno == EINTR) {
        }
        fuseDriver_ = -1;
    }
    mounted_ = false;
    // With mounted_ now false, this sync only flushes the device under FUSE, catching what the
    // driver wrote after the mount went.
    sync();
    return true;
}

TestVolume::~TestVolume() {
    // If a plain unmount fails, a lazy detach still frees the mount point, so the rmdir below can
    // proceed.
    if (!unmount()) ::umount2(path_.c_str(), MNT_DETACH);
    // A driver still running at this point is sent SIGTERM and reaped.
    if (fuseDriver_ > 0) {
        ::kill(fuseDriver_, SIGTERM);
        ::waitpid(fuseDriver_, nullptr, 0);
    }
    // Teardown goes top-down: the device-mapper device before the loop device beneath it, and the
    // loop device before the image file it holds open.
    dm_.reset();
    loop_.release();
    if (madeMountPoint_) ::rmdir(path_.c_str());
    ::unlink((path_ + ".driver.log").c_str());
    // The image is removed only when this object made the mount point; the driver log is unlinked
    // in any case.
    if (madeMountPoint_) ::unlink(image_.c_str());
}

// Syncs first so the scan sees what the file system has written so far.
std::vector<std::size_t> TestVolume::occurrences(const std::vector<std::string>& markers) const {
    sync();
    return countInRaw(image_, markers);
}

std::size_t TestVolume::occurrences(const std::string& marker) const {
    sync();
    return countInRaw(image_, marker);
}

// Checkers run on the image file and so need the volume unmounted. The result is "" when the
// command reports success, else its description.
std::string TestVolume::check() const {
    if (mounted_) return "still mounted";
    std::vector<std::string> argv;
    switch (spec_.kind) {
        case FsKind::Ext2:
        case FsKind::Ext3:
        case FsKind::Ext4:
            argv = {"e2fsck", "-fn", image_};
            break;
        case FsKind::Xfs:
            argv = {"xfs_repair", "-n", "-f", image_};
            break;
        case FsKind::Btrfs:
            argv = {"btrfs", "check", "--readonly", image_};
            break;
        case FsKind::Vfat:
            argv = {"fsck.vfat", "-n", image_};
            break;
        case FsKind::Exfat:
            argv = {"fsck.exfat", "-n", image_};
            break;
    }
    const CommandResult r = runCommand(argv);
    return r.ok() ? std::string() : describe(argv, r);
}

// The lower disk gets the volume's size, a quarter more and 32 MiB: a 64 MiB volume needs a 112
// MiB disk.
Ext4OnFailingDisk::Ext4OnFailingDisk(const std::string& parent, long long bytes, const std::string& name)
    // Room for every block of the volume's image and the disk's own metadata.
    : lower_(parent, VolumeSpec{.kind = FsKind::Ext4,
                                .bytes = bytes + bytes / 4 + (32LL << 20),
                                .mountOptions = "errors=remount-ro",
                                .name = name + "-disk"}) {
    // If the lower disk did not mount, upper_ stays null; mounted() and whyNot() allow for that.
    if (!lower_.mounted()) return;
    // The upper image lies on the lower's mount point, so failing the lower disk hits every write
    // the upper volume flushes.
    upper_ = std::make_unique<TestVolume>(lower_.path(), VolumeSpec{.kind = FsKind::Ext4,
                                                                    .bytes = bytes,
                                                                    .journal = false,
                                                                    .mountOptions = "errors=continue",
                                                                    .name = name});
}

std::string Ext4OnFailingDisk::failWrites() {
    if (!mounted()) return "not mounted";
    const std::string device = lower_.loopDevice();
    // ext4's sysfs folder takes the device's last path component: /dev/loop7 gives
    // /sys/fs/ext4/loop7/trigger_fs_error.
    const std::string trigger = "/sys/fs/ext4/" + device.substr(device.rfind('/') + 1) + "/trigger_fs_error";
    std::ofstream out(trigger);
    out << "1\n";
    out.flush();
    // The flush makes a rejected write show in the stream state before it is checked.
    return out ? std::string() : "cannot write " + trigger;
}

// Grows or shrinks "filler" in whole blocks for up to eight rounds, stopping once the free figure
// lies within one block of bytes.
long long leaveFree(const std::string& volume, long long bytes, FreeMeasure measure) {
    const auto freeNow = [&]() -> long long {
        struct statvfs st {};
        if (::statvfs(volume.c_str(), &st) != 0) return -1;
        // f_bavail and f_bfree both count units of f_frsize.
        const auto blocks = measure == FreeMeasure::Available ? st.f_bavail : st.f_bfree;
        return static_cast<long long>(blocks) * static_cast<long long>(st.f_frsize);
    };
    struct statvfs st {};
    if (::statvfs(volume.c_str(), &st) != 0) return -1;
    const auto block = static_cast<long long>(st.f_frsize);
    // There is no O_TRUNC, so a filler from an earlier call is reused and adjusted.
    const UniqueFd fd(::open((volume + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    if (!fd) return -1;
    // A few rounds: the file's own metadata blocks show only once its data is there.
    for (int round = 0; round < 8; ++round) {
        const long long now = freeNow();
        const long long excess = now - bytes;
        // Stops when measuring fails or the excess lies strictly within one block either way. With
        // 4096-byte blocks, asking for 1 MiB when 1 MiB + 3000 bytes are free returns at once.
        if (now < 0 || (excess < block && excess > -block)) return now;
        const off_t size = ::lseek(fd.get(), 0, SEEK_END);
        if (excess < 0) {
            // Shrinks by the shortfall rounded up to whole blocks, but never below size 0: an
            // excess of -5000 with 4096-byte blocks cuts 8192. An already empty filler can free
            // nothing more, so the current figure is returned.
            const long long cut = std::min<long long>(size, ((-excess + block - 1) / block) * block);
            if (cut == 0 || ::ftruncate(fd.get(), size - cut) != 0) return now;
        } else if (const long long grow = (excess / block) * block;
                   ::fallocate(fd.get(), 0, size, grow) != 0) {
            // No fallocate (FAT through FUSE): write the bytes.
            const std::vector<char> zeros(std::size_t{1} << 20, 0);
            // Writes in chunks of up to 1 MiB from the old end. A failed or empty write stops the
            // loop, and the next round measures what was actually taken.
            for (long long left = grow; left > 0;) {
                const ssize_t n = ::pwrite(fd.get(), zeros.data(),
                                           static_cast<std::size_t>(std::min<long long>(1 << 20, left)),
                                           size + (grow - left));
                if (n <= 0) break;
                left -= n;
            }
        }
        ::fsync(fd.get());
    }
    // After eight rounds, the free figure is returned as it stands.
    return freeNow();
}

}  // namespace korvane::test
