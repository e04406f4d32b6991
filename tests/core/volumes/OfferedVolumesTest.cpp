// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "support/ScopedTmpfs.h"
#include "support/TempDir.h"
#include "support/TestVolume.h"
#include "volumes/OfferedVolumes.h"

namespace korvane {
namespace {

// Builds a volume with only a title and a fill path; its other fields keep their defaults.
OfferedVolume volume(std::string title, std::string path) {
    return OfferedVolume{std::move(title), std::move(path), {}};
}

TEST(VolumeLists, LookupsByPathAndTitle) {
    VolumeLists lists;
    lists.publish({volume("Root", "/"), volume("USB", "/media/u/USB"), volume("USB", "/media/u/USB1")});
    // indexOfFreespacePath matches only a whole fill path, so "/media" finds nothing. pathForDisk
    // hands back unchanged any text that is not a title. getDiskMenuItem goes from a path to its
    // title.
    EXPECT_EQ(lists.indexOfFreespacePath("/media/u/USB1"), 2u);
    EXPECT_EQ(lists.indexOfFreespacePath("/media"), std::nullopt);
    EXPECT_EQ(lists.pathForDisk("USB"), "/media/u/USB") << "the first of two equal titles";
    EXPECT_EQ(lists.pathForDisk("/home/u/file"), "/home/u/file");
    EXPECT_EQ(lists.getDiskMenuItem("/media/u/USB1"), "USB");
}

TEST(VolumeLists, UnknownPathRebuildsOnceThenFallsBackToItsLastComponent) {
    int rebuilds = 0;
    VolumeLists* self = nullptr;
    // The rebuild callback publishes into the very lists it belongs to, so the pointer is set only
    // after construction. Each unknown path triggers one rebuild, and a path still unknown
    // afterwards is named by its last component.
    VolumeLists lists([&] {
        ++rebuilds;
        self->publish({volume("New Disk", "/media/u/new")});
    });
    self = &lists;
    EXPECT_EQ(lists.getDiskMenuItem("/media/u/new"), "New Disk");
    EXPECT_EQ(rebuilds, 1);
    EXPECT_EQ(lists.getDiskMenuItem("/mnt/gone/away"), "away");
    EXPECT_EQ(rebuilds, 2);
}

// On the real mount table: a volume root may write is offered with its root as the place of
// the fill; the machine's own volumes, read-only to the tests, are not offered at all.
TEST(VolumeLists, RealMountTableOffersWritableVolumesOnly) {
    KORVANE_REQUIRE_ROOT();
    test::TempDir dir;
    test::TestVolume volume(dir.path(), {.bytes = 16 << 20, .name = "offered"});
    KORVANE_REQUIRE_VOLUME(volume);
    // Offered volumes are looked up by mount point: the test volume must appear with its mount
    // point as fill path and its name as title, while "/" must be absent.
    const auto offered = offeredVolumes(SystemWorkspace{});
    const auto find = [&](const std::string& mountPoint) {
        return std::find_if(offered.begin(), offered.end(),
                            [&](const OfferedVolume& v) { return v.volume.mountPoint == mountPoint; });
    };
    ASSERT_NE(find(volume.path()), offered.end());
    EXPECT_EQ(find(volume.path())->freespacePath, volume.path());
    EXPECT_EQ(find(volume.path())->title, "offered");
    EXPECT_EQ(find("/"), offered.end());
}

}  // namespace
}  // namespace korvane
