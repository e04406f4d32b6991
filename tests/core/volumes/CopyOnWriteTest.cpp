// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "volumes/CopyOnWrite.h"

namespace korvane {
namespace {

TEST(CopyOnWrite, KnowsTheFileSystemsThatNeverOverwriteInPlace) {
    EXPECT_EQ(copyOnWriteFileSystemOfType(0x9123683E), "btrfs");
    // f_type is signed: a magic number with its top bit set can come back negative.
    EXPECT_EQ(copyOnWriteFileSystemOfType(static_cast<int>(0x9123683EU)), "btrfs");
    EXPECT_EQ(copyOnWriteFileSystemOfType(0x2FC12FC1), "zfs");
    EXPECT_EQ(copyOnWriteFileSystemOfType(static_cast<int>(0xCA451A4EU)), "bcachefs");
    EXPECT_EQ(copyOnWriteFileSystemOfType(0x3434), "nilfs2");
    EXPECT_EQ(copyOnWriteFileSystemOfType(0xEF53), std::nullopt) << "ext4";
    EXPECT_EQ(copyOnWriteFileSystemOfType(0x01021994), std::nullopt) << "tmpfs";
}

}  // namespace
}  // namespace korvane
