// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A mount table of a desktop machine with one of each kind of mount the listing must sort out.

#include <string_view>

namespace korvane::test {

inline constexpr std::string_view kDesktopMountInfo =
    // pseudo file systems
    "22 28 0:21 / /proc rw,nosuid,nodev,noexec,relatime shared:5 - proc proc rw\n"
    "23 28 0:22 / /sys rw,nosuid shared:6 - sysfs sysfs rw\n"
    "28 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw,errors=remount-ro\n"
    // one USB stick mounted twice: the shorter mount point stays
    "30 28 8:17 / /media/alice/My\\040Stick rw,nosuid shared:40 - vfat /dev/sdb1 rw,uid=1000\n"
    "31 28 8:17 / /mnt/usb rw shared:41 - vfat /dev/sdb1 rw\n"
    // a bind of part of the root file system, and the root file system again in full
    "32 28 8:2 /home/alice/data /srv/data rw shared:1 - ext4 /dev/sda2 rw\n"
    "33 28 8:2 / /mnt/rootagain rw shared:1 - ext4 /dev/sda2 rw\n"
    "34 28 0:40 / /run/user/1000 rw,nosuid shared:50 - tmpfs tmpfs rw,size=100k\n"
    "35 28 8:33 / /run/media/alice/BACKUP rw shared:51 - ext4 /dev/sdc1 rw\n"
    "36 28 8:49 / /run/mount/x rw - ext4 /dev/sdd1 rw\n"
    "37 28 7:0 / /snap/core/123 ro - squashfs /dev/loop0 ro\n"
    "38 28 8:1 / /boot/efi rw - vfat /dev/sda1 rw\n"
    // part of the hidden EFI partition bound elsewhere stays hidden with it
    "50 28 8:1 /EFI/debian /mnt/esp rw - vfat /dev/sda1 rw\n"
    "39 28 0:50 / /mnt/nas rw - nfs4 server:/export rw,vers=4.2\n"
    "40 28 11:0 / /media/cdrom ro - iso9660 /dev/sr0 ro\n"
    "41 28 0:51 / /mnt/Tab\\011New\\012Back\\134 rw - btrfs /dev/sde1 rw\n"
    "42 28 8:65 / /mnt/empty rw - ext4 /dev/sdf1 rw\n"
    "43 28 8:81 / /mnt/gone rw - ext4 /dev/sdg1 rw\n"
    "44 28 0:60 / /var/lib/docker/overlay2/abc/merged rw - overlay overlay rw\n"
    "45 28 179:1 / /bootstrap rw - ext4 /dev/mmcblk0p1 rw\n"
    // a btrfs disk mounted only by subvolumes
    "46 28 0:70 /@data /mnt/data rw - btrfs /dev/sdh1 rw,subvol=/@data\n"
    "47 28 0:70 /@logs /mnt/logs rw - btrfs /dev/sdh1 rw,subvol=/@logs\n"
    // a mount hidden under a later one on the same mount point
    "48 28 8:97 / /mnt/stack rw - ext4 /dev/sdi1 rw\n"
    "49 48 8:113 / /mnt/stack rw - ext4 /dev/sdj1 rw\n";

}  // namespace korvane::test
