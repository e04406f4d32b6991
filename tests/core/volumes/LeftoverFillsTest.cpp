// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "platform/UniqueFd.h"
#include "support/ScopedTmpfs.h"
#include "support/TempDir.h"
#include "volumes/LeftoverFills.h"

namespace korvane {
namespace {

using test::TempDir;

// A real tmpfs offered as the volume "Scratch", with what a killed fill leaves in it.
class LeftoverFillsTest : public ::testing::Test {
protected:
    // Each test starts from a 16 MiB tmpfs with an owner-only fill folder holding files of 3 MiB
    // and 1 MiB, 4 MiB in all, offered under the title "Scratch".
    void SetUp() override {
        KORVANE_REQUIRE_ROOT();
        vol = std::make_unique<test::ScopedTmpfs>(dir.path(), 16 << 20);
        ASSERT_TRUE(vol->mounted()) << vol->error();
        ASSERT_EQ(::mkdir(folder().c_str(), 0700), 0);
        test::makeFileOfSize(folder() + "/FreeSpace.0", 3 << 20, 0);
        test::makeFileOfSize(folder() + "/FreeSpace.1", 1 << 20, 0);
        volumes = {OfferedVolume{"Scratch", vol->path(), {}}};
        // The mount point is filled in by hand; the found fills report it back, as the measuring
        // test checks.
        volumes[0].volume.mountPoint = vol->path();
    }
    std::string folder() const { return vol->path() + "/Korvane X FreeSpace"; }

    TempDir dir;
    std::unique_ptr<test::ScopedTmpfs> vol;
    std::vector<OfferedVolume> volumes;
};

TEST_F(LeftoverFillsTest, AreRemovedAndTheSpaceGivenBackIsNamed) {
    const long long freeBefore = test::freeBytes(vol->path());
    const auto removed = removeLeftoverFills(volumes);
    ASSERT_EQ(removed.size(), 1u);
    // 4 << 20 is 4,194,304 bytes, which the expected line shows in decimal megabytes as 4.2 MB.
    EXPECT_EQ(removed[0].bytes, 4 << 20);
    EXPECT_TRUE(removed[0].folderRemoved);
    EXPECT_FALSE(test::exists(folder()));
    // The free space measured on the volume must grow by exactly the bytes reported as given back.
    EXPECT_EQ(test::freeBytes(vol->path()) - freeBefore, 4 << 20);
    EXPECT_EQ(leftoverFillLine(removed[0]),
              "Removed the free-space fill files an interrupted run left on Scratch: 4.2 MB given back");
    EXPECT_TRUE(removeLeftoverFills(volumes).empty()) << "nothing is left to say the next time";
}

TEST_F(LeftoverFillsTest, FolderThatALiveFillHoldsIsNotTouched) {
    // An exclusive, non-blocking flock on the folder stands in for a running fill; while it is
    // held, the folder counts as live and both files stay.
    const UniqueFd live(::open(folder().c_str(), O_RDONLY | O_DIRECTORY));
    ASSERT_EQ(::flock(live.get(), LOCK_EX | LOCK_NB), 0);
    EXPECT_TRUE(removeLeftoverFills(volumes).empty());
    EXPECT_TRUE(test::exists(folder() + "/FreeSpace.0"));
    EXPECT_TRUE(test::exists(folder() + "/FreeSpace.1"));
}

// A command that only says they are there measures them and touches nothing.
TEST_F(LeftoverFillsTest, AreFoundAndMeasuredWithoutBeingTouched) {
    const auto found = findLeftoverFills(volumes);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].bytes, 4 << 20);
    EXPECT_EQ(found[0].mountPoint, vol->path());
    EXPECT_TRUE(test::exists(folder() + "/FreeSpace.0"));
    EXPECT_TRUE(test::exists(folder() + "/FreeSpace.1"));

    const UniqueFd live(::open(folder().c_str(), O_RDONLY | O_DIRECTORY));
    ASSERT_EQ(::flock(live.get(), LOCK_EX | LOCK_NB), 0);
    EXPECT_TRUE(findLeftoverFills(volumes).empty()) << "a live fill's folder is no leftover";
}

// A declined fill leaves its empty folder to be reused; it holds no space.
TEST_F(LeftoverFillsTest, EmptyFolderStays) {
    ::unlink((folder() + "/FreeSpace.0").c_str());
    ::unlink((folder() + "/FreeSpace.1").c_str());
    // With both files gone the folder holds no space, so nothing is reported and the folder itself
    // is kept.
    EXPECT_TRUE(removeLeftoverFills(volumes).empty());
    EXPECT_TRUE(test::exists(folder()));
}

TEST_F(LeftoverFillsTest, AnotherUsersFolderIsNotTouched) {
    // Handing the folder to uid and gid 65534, which are not root's, makes it another user's
    // folder, and nothing in it is removed.
    ASSERT_EQ(::chown(folder().c_str(), 65534, 65534), 0);
    EXPECT_TRUE(removeLeftoverFills(volumes).empty());
    EXPECT_TRUE(test::exists(folder() + "/FreeSpace.0"));
}

// Only fill files go: anything else found in the folder stays where it is, and with it the folder.
TEST_F(LeftoverFillsTest, OtherItemsInTheFolderStay) {
    test::writeFile(folder() + "/notes.txt", "not a fill file");
    // A symlink named like a fill file is not taken for one and is kept. The folder is therefore
    // not empty and stays. Only the two real fill files are deleted, and the report line says the
    // folder was kept.
    ASSERT_EQ(::symlink("/etc/hostname", (folder() + "/FreeSpace.2").c_str()), 0);
    const auto removed = removeLeftoverFills(volumes);
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_FALSE(removed[0].folderRemoved);
    EXPECT_FALSE(test::exists(folder() + "/FreeSpace.0"));
    EXPECT_EQ(test::readFile(folder() + "/notes.txt"), "not a fill file");
    EXPECT_TRUE(test::exists(folder() + "/FreeSpace.2"));
    EXPECT_NE(leftoverFillLine(removed[0]).find("holds other items and was kept"), std::string::npos);
}

}  // namespace
}  // namespace korvane
