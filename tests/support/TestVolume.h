// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A real file system for a test: an image file of the kind and size asked (sparse, so an 8 GiB
// image costs what is written to it), on a loop device, optionally with a device-mapper device
// between to make the disk fail, mounted in the test's own mount namespace. Afterwards the
// test reads the raw image for what survived. Everything is named inside the test's folder and
// removed by name when the object goes, also when the test failed.
//
// File systems the kernel lacks (vfat and exFAT on some kernels) are mounted through Debian's
// FUSE drivers where they are installed, and throughFuse() says so: a FUSE driver writes
// differently from the kernel's, so a result on it is marked as such. Needs root: as anyone
// else, or where the machine lacks a piece (a tool, the kernel's device-mapper), the volume is
// unavailable() and KORVANE_REQUIRE_VOLUME skips the test; any other failure fails it.

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "support/DeviceMapper.h"
#include "support/LoopDevice.h"

namespace korvane::test {

enum class FsKind { Ext2, Ext3, Ext4, Xfs, Btrfs, Vfat, Exfat };

// "ext4", "xfs", "vfat", ...: the kernel's name of the kind.
const char* fsKindName(FsKind kind);

struct VolumeSpec {
    FsKind kind = FsKind::Ext4;
    long long bytes = 64LL << 20;
    // The file system's block (cluster) size in bytes; 0 leaves it to mkfs (mke2fs takes
    // 1 KiB blocks below 512 MiB and 4 KiB above: cover both).
    int blockSize = 0;
    // ext3 and ext4: with a journal, of journalBytes (0: mkfs's choice). Without one, ext4
    // writes no second copy of folder blocks anywhere.
    bool journal = true;
    long long journalBytes = 0;
    std::vector<std::string> mkfsOptions = {};  // anything more for mkfs
    std::string mountOptions = {};              // as mount -o takes them ("errors=continue")
    // A device-mapper device between the loop device and the file system, straight through
    // until the test makes it fail (deviceMapper()).
    bool throughDeviceMapper = false;
    // The mount point's last component, which is also the volume's display name: give one that
    // no other test running beside this one uses when a test names the volume by it.
    std::string name = "volume";
};

class TestVolume {
public:
    // Makes parent/NAME.img and mounts it on parent/NAME.
    TestVolume(const std::string& parent, VolumeSpec spec);
    ~TestVolume();
    TestVolume(const TestVolume&) = delete;
    TestVolume& operator=(const TestVolume&) = delete;

    bool mounted() const { return mounted_; }
    // The machine cannot give such a volume (not root, a tool or a kernel driver missing).
    bool unavailable() const { return unavailable_; }
    // Why it is not mounted; "" while it is.
    const std::string& whyNot() const { return whyNot_; }

    const VolumeSpec& spec() const { return spec_; }
    const std::string& path() const { return path_; }    // the mount point
    const std::string& image() const { return image_; }  // the image file
    const std::string& loopDevice() const { return loop_.device(); }
    // The device the file system lies on: the device-mapper device, else the loop device.
    std::string device() const;
    bool throughFuse() const { return fuse_; }
    // The device-mapper device; null unless the spec asked for one.
    DmDevice* deviceMapper() { return dm_.get(); }

    // Everything the file system holds in memory is written to the device, and it is
    // unmounted; true when it is (also when it was not mounted).
    bool unmount();
    // Mounts it again after unmount(); true when it is mounted.
    bool mount();
    // syncfs (and, under a FUSE driver, a flush of the device): what the file system has
    // written so far reaches the image. A FUSE driver may keep writes in its own memory until
    // it is unmounted: unmount before a scan that must see everything.
    bool sync() const;

    // How often each marker occurs in the raw image, after sync().
    std::vector<std::size_t> occurrences(const std::vector<std::string>& markers) const;
    std::size_t occurrences(const std::string& marker) const;

    // The kind's own checker, read-only (e2fsck -fn, xfs_repair -n, btrfs check, fsck.vfat
    // -n, fsck.exfat -n), on the unmounted image: "" when it found nothing to mend, else its
    // words.
    std::string check() const;

private:
    bool fail(std::string why, bool unavailable = false);
    bool make();
    bool mountFuse();

    VolumeSpec spec_;
    std::string image_;
    std::string path_;
    LoopDevice loop_;
    std::unique_ptr<DmDevice> dm_;
    pid_t fuseDriver_ = -1;
    bool fuse_ = false;
    bool madeMountPoint_ = false;
    bool mounted_ = false;
    bool unavailable_ = false;
    std::string whyNot_;
};

// An ext4 volume whose disk starts failing when the test says so (platform-notes' loop-image
// recipe, for kernels without device-mapper): its image lies on a second ext4, mounted
// errors=remount-ro, which the kernel is told to fail through trigger_fs_error. From then on
// writes to the volume land in the page cache and every flush (fdatasync, syncfs) reports
// EIO, as a disk that fails under a file system does. The volume itself has no journal and is
// mounted errors=continue, so it stays writable and goes on trying.
class Ext4OnFailingDisk {
public:
    Ext4OnFailingDisk(const std::string& parent, long long bytes, const std::string& name = "volume");

    TestVolume& volume() { return *upper_; }
    const TestVolume& volume() const { return *upper_; }
    bool mounted() const { return upper_ && upper_->mounted(); }
    bool unavailable() const { return lower_.unavailable() || (upper_ && upper_->unavailable()); }
    const std::string& whyNot() const { return lower_.mounted() ? upper_->whyNot() : lower_.whyNot(); }
    // Turns the disk under the volume read-only; "" when it did.
    std::string failWrites();

private:
    TestVolume lower_;  // declared first: it outlives the volume on it
    std::unique_ptr<TestVolume> upper_;
};

// Which free-space figure leaveFree() aims at.
enum class FreeMeasure {
    Available,  // f_bavail: what an ordinary user may fill
    Free,       // f_bfree: with the blocks kept for root
};

// Fills the volume at `volume` (a mount point or a folder on it) until `bytes` remain by the
// measure, with a file named "filler" in that folder. File systems round to their blocks and
// spend some on the filler's own metadata: the answer is the free bytes actually left (-1 when
// it could not be measured), within a block or two of what was asked, unless that lies inside
// what the file system keeps from every writer (ext4's reserved_clusters count as free).
long long leaveFree(const std::string& volume, long long bytes, FreeMeasure measure = FreeMeasure::Available);

}  // namespace korvane::test

// Skips the test where the machine cannot give this volume, and fails it where it should have
// but did not (a command failed): a broken fixture never passes as a skip.
#define KORVANE_REQUIRE_VOLUME(volume)                                 \
    do {                                                               \
        if ((volume).unavailable()) GTEST_SKIP() << (volume).whyNot(); \
        ASSERT_TRUE((volume).mounted()) << (volume).whyNot();          \
    } while (0)
