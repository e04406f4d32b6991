// SPDX-License-Identifier: GPL-3.0-or-later
// What a run finds in an item before it begins: every file, and the data it will overwrite, which
// is neither what a link points to, nor data that other names keep, nor what lies on another
// mounted file system.

#include <gtest/gtest.h>
#include <unistd.h>

#include "shred/ItemMeasure.h"
#include "support/ScopedTmpfs.h"
#include "support/TempDir.h"

namespace korvane {
namespace {

using test::makeFileOfSize;
using test::TempDir;

TEST(ItemMeasure, CountsWhatTheShreddingOverwrites) {
    TempDir dir;
    const std::string item = dir / "Docs";
    ASSERT_EQ(::mkdir(item.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((item + "/sub").c_str(), 0700), 0);
    makeFileOfSize(item + "/a", 8192);
    makeFileOfSize(item + "/sub/b", 8192);
    makeFileOfSize(item + "/empty", 0);
    // A link is removed as a link: its target's data is not the item's.
    makeFileOfSize(dir / "outside", 1 << 20);
    ASSERT_EQ(::symlink((dir / "outside").c_str(), (item + "/link").c_str()), 0);
    // Data with a second name is overwritten only where its last name goes: not counted ahead.
    makeFileOfSize(item + "/shared", 8192);
    ASSERT_EQ(::link((item + "/shared").c_str(), (item + "/sub/shared2").c_str()), 0);

    const EntryMeasure m = measureItem(item, false);
    EXPECT_EQ(m.files, 6u);
    EXPECT_EQ(m.dataFiles, 2u);
    EXPECT_EQ(m.bytes, 2 * 8192);
    EXPECT_EQ(m.overwrites, 2);
}

struct SingleRow {
    const char* what;
    bool sandboxed;
    int overwrites;
};

class ItemMeasureOfAFile : public ::testing::TestWithParam<SingleRow> {};

// A file chosen by itself goes through the holding folder: one overwrite more (not sandboxed).
TEST_P(ItemMeasureOfAFile, OverwritesAsTheNameShreddingDoes) {
    TempDir dir;
    makeFileOfSize(dir / "f", 8192);
    const EntryMeasure m = measureItem(dir / "f", GetParam().sandboxed);
    EXPECT_EQ(m.files, 1u);
    EXPECT_EQ(m.bytes, 8192);
    EXPECT_EQ(m.overwrites, GetParam().overwrites);
}

INSTANTIATE_TEST_SUITE_P(Rows, ItemMeasureOfAFile,
                         ::testing::Values(SingleRow{"in place", false, 3}, SingleRow{"sandboxed", true, 2}),
                         [](const auto& row) {
                             return std::string(row.param.sandboxed ? "sandboxed" : "held");
                         });

TEST(ItemMeasure, ALinkItemOrNothingHasNoData) {
    TempDir dir;
    makeFileOfSize(dir / "target", 1 << 20);
    ASSERT_EQ(::symlink((dir / "target").c_str(), (dir / "link").c_str()), 0);
    const EntryMeasure link = measureItem(dir / "link", false);
    EXPECT_EQ(link.files, 1u);
    EXPECT_EQ(link.bytes, 0);
    const EntryMeasure none = measureItem(dir / "missing", false);
    EXPECT_EQ(none.files, 0u);
    EXPECT_EQ(none.bytes, 0);
}

TEST(ItemMeasure, StaysOnTheItemsFileSystem) {
    KORVANE_REQUIRE_ROOT();
    TempDir dir;
    const std::string item = dir / "Docs";
    ASSERT_EQ(::mkdir(item.c_str(), 0700), 0);
    makeFileOfSize(item + "/a", 8192);
    test::ScopedTmpfs mounted(item, 4 << 20);
    ASSERT_TRUE(mounted.mounted()) << mounted.error();
    makeFileOfSize(mounted.path() + "/elsewhere", 1 << 20);
    const EntryMeasure m = measureItem(item, false);
    EXPECT_EQ(m.files, 1u);
    EXPECT_EQ(m.bytes, 8192);
}

}  // namespace
}  // namespace korvane
