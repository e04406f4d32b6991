// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "volumes/MountId.h"
#include "volumes/MountTable.h"

namespace korvane {
namespace {

TEST(MountTable, ReadsEveryFieldAndSkipsTheOptionalOnes) {
    // The first line has two optional fields, "master:1" and "shared:7", before the "-" separator;
    // they are skipped, and the mount point's \040 is decoded to a space.
    auto table = parseMountInfo(
        "36 35 98:0 /mnt1 /mnt/with\\040space rw,noatime master:1 shared:7 - ext3 /dev/root "
        "rw,errors=continue\n"
        "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw,discard\n");
    ASSERT_EQ(table.size(), 2u);
    const MountEntry& e = table[0];
    EXPECT_EQ(e.id, 36u);
    EXPECT_EQ(e.parentId, 35u);
    EXPECT_EQ(e.major, 98u);
    EXPECT_EQ(e.minor, 0u);
    EXPECT_EQ(e.root, "/mnt1");
    EXPECT_EQ(e.mountPoint, "/mnt/with space");
    // options is the per-mount field before the optional ones; superOptions is the last field,
    // after the file system type and the source.
    EXPECT_EQ(e.options, "rw,noatime");
    EXPECT_EQ(e.fsType, "ext3");
    EXPECT_EQ(e.source, "/dev/root");
    EXPECT_EQ(e.superOptions, "rw,errors=continue");
    EXPECT_EQ(table[1].mountPoint, "/");
    EXPECT_EQ(table[1].major, 254u);
}

TEST(MountTable, PassesOverLinesItCannotRead) {
    // Of eight lines only the last two are kept. An empty line, a lone word, a line without "-", a
    // minor that is not a number, a line with nothing after the type and a negative id are each
    // passed over. A final line needs no newline.
    auto table = parseMountInfo(
        "\n"
        "garbage\n"
        "40 28 8:1 / /no/separator rw ext4 /dev/sda1 rw\n"
        "41 28 8:x / /bad/device rw - ext4 /dev/sda1 rw\n"
        "42 28 8:1 / /too/short rw - ext4\n"
        "-1 28 8:1 / /negative rw - ext4 /dev/sda1 rw\n"
        "43 28 8:1 / /good rw - ext4 /dev/sda1 rw\n"
        "44 28 8:2 / /last/without/newline rw - ext4 /dev/sda2 rw");
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[0].mountPoint, "/good");
    EXPECT_EQ(table[1].mountPoint, "/last/without/newline");
}

TEST(MountTable, DecodesOnlyWholeOctalEscapes) {
    // An escape is a backslash plus exactly three octal digits that fit one byte, so "\04" at the
    // end is too short, "\999" is not octal and "\400" is 256. In "\\040" the first backslash
    // stays and the second starts the escape.
    EXPECT_EQ(unescapeMountField(R"(a\040b\011c\012d\134e)"), "a b\tc\nd\\e");
    EXPECT_EQ(unescapeMountField(R"(\040)"), " ");
    EXPECT_EQ(unescapeMountField(R"(end\04)"), R"(end\04)");
    EXPECT_EQ(unescapeMountField(R"(\999)"), R"(\999)");
    EXPECT_EQ(unescapeMountField(R"(\400)"), R"(\400)");  // above one byte
    EXPECT_EQ(unescapeMountField(R"(\\040)"), "\\ ");
}

TEST(MountTable, TheRealTableHoldsTheMountOfRoot) {
    // The live table must hold the entry whose id is the mount id of "/", as matched by
    // findMountById.
    auto table = readMountTable("/proc/self/mountinfo");
    ASSERT_TRUE(table.ok()) << table.error().message;
    auto id = mountIdOfPath("/");
    ASSERT_TRUE(id.ok()) << id.error().message;
    const MountEntry* root = findMountById(table.value(), id.value());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->mountPoint, "/");
}

TEST(MountTable, AMissingTableIsAnError) {
    // The ENOENT from opening the file comes back as the error code.
    auto table = readMountTable("/nonexistent/mountinfo");
    ASSERT_FALSE(table.ok());
    EXPECT_EQ(table.error().code, ENOENT);
}

}  // namespace
}  // namespace korvane
