// SPDX-License-Identifier: GPL-3.0-or-later
// User extended attributes are a file's second fork: counted, overwritten and removed before the
// file goes, so their values do not stay behind in freed inodes and attribute blocks.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "run/ShreddingEngine.h"
#include "shred/ForkWriter.h"
#include "support/EngineFakes.h"
#include "support/ScopedTmpfs.h"
#include "support/TempDir.h"

namespace korvane {
namespace {

using test::TempDir;

bool setAttribute(const std::string& path, const std::string& name, const std::string& value) {
    return ::setxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) == 0;
}

std::string attributeNames(const std::string& path) {
    char list[4096];
    const ssize_t n = ::listxattr(path.c_str(), list, sizeof list);
    std::string out;
    for (ssize_t at = 0; at < n;) {
        const std::string name(list + at);
        at += static_cast<ssize_t>(name.size()) + 1;
        out += name + ";";
    }
    return out;
}

class ExtendedAttributesTest : public ::testing::Test {
protected:
    void SetUp() override {
        h.set(SettingKey::NumberOfWrites, 2);  // one pass of 0x55
        h.set(SettingKey::OverwritePattern, 5);
    }
    test::EngineHarness h;
    RunState run{h.random};
    TempDir dir;
};

TEST_F(ExtendedAttributesTest, UserValuesAreCountedOverwrittenAndRemovedOthersKept) {
    const std::string path = dir / "tagged";
    test::writeFile(path, std::string(1000, 'D'));
    if (!setAttribute(path, "user.comment", std::string(3000, 'C')))
        GTEST_SKIP() << "no user extended attributes here";
    ASSERT_TRUE(setAttribute(path, "user.tag", "Red tag"));
    const bool trusted = test::runningAsRoot() && setAttribute(path, "trusted.keep", "not ours");
    const std::int64_t dataSize = 1000;

    EXPECT_EQ(ForkWriter::forksSize(path), dataSize + 3000 + 7);
    run.mDeepPathSize = ForkWriter::forksSize(path);
    ForkWriter(h.engine, run).shredForks(path, true);

    EXPECT_EQ(attributeNames(path), trusted ? "trusted.keep;" : "")
        << "only user values are the file's to destroy";
    EXPECT_EQ(test::readFile(path).substr(0, 1000), std::string(1000, '\x55'));
    EXPECT_EQ(run.mDeepShreddedSize, dataSize + 3000 + 7) << "both forks count in the progress";
}

TEST_F(ExtendedAttributesTest, FileWithoutDataStillLosesItsValues) {
    const std::string path = dir / "empty";
    test::writeFile(path, "");
    if (!setAttribute(path, "user.stream", "alternate stream data"))
        GTEST_SKIP() << "no user attributes here";
    ForkWriter(h.engine, run).shredForks(path, false);
    EXPECT_EQ(attributeNames(path), "");
    EXPECT_EQ(test::readFile(path), "") << "no data fork is made up";
}

// On a real ext4 volume: after the item is shredded, neither a value kept in the inode nor one in
// an attribute block of its own is anywhere on the disk. (No journal: its copies of metadata
// blocks are beyond what overwriting a file can reach.)
TEST_F(ExtendedAttributesTest, NoValueSurvivesOnTheDisk) {
    KORVANE_REQUIRE_ROOT();
    const std::string image = dir / "image";
    const std::string mountPoint = dir / "volume";
    ::mkdir(mountPoint.c_str(), 0700);
    const auto sh = [](const std::string& c) { return std::system((c + " >/dev/null 2>&1").c_str()) == 0; };
    ASSERT_TRUE(sh("truncate -s 8M '" + image + "'"));
    ASSERT_TRUE(sh("mkfs.ext4 -q -F -O ^has_journal -I 256 '" + image + "'"));
    if (!sh("mount -o loop '" + image + "' '" + mountPoint + "'")) GTEST_SKIP() << "no loop mounts here";

    const std::string small = "INODE-VALUE-MARKER-1234";                      // fits in the inode
    const std::string large = "BLOCK-VALUE-MARKER-" + std::string(600, 'b');  // needs a block
    const std::string item = mountPoint + "/item";
    ::mkdir(item.c_str(), 0700);
    test::writeFile(item + "/file", "data");
    const bool set = setAttribute(item + "/file", "user.small", small) &&
                     setAttribute(item + "/file", "user.large", large);
    ::sync();

    h.set(SettingKey::ConfirmFolders, 0);
    std::vector<std::string> list{item};
    const RunReport report = h.engine.shredDroppedFile(list);
    sh("umount -d '" + mountPoint + "'");
    ASSERT_TRUE(set);
    EXPECT_EQ(report.entries.at(0).result, EntryResult::Destroyed);

    const std::string disk = test::readFile(image);
    ASSERT_GT(disk.size(), 0u);
    EXPECT_EQ(disk.find(small), std::string::npos) << "the inode's value survived";
    EXPECT_EQ(disk.find("BLOCK-VALUE-MARKER-"), std::string::npos) << "the block's value survived";
}

}  // namespace
}  // namespace korvane
