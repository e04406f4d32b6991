/*
 * Checks that VolumeLists maps freespace paths and menu titles both ways, and that a lookup miss
 * runs the callback given at construction, which may publish new lists. It also checks that, when
 * run as root on the real machine, offeredVolumes lists the root volume first. The tests publish
 * plain volumes through a helper and then query them by path or by title.
 */
#include "freespace/OfferedVolumes.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace korvane {
namespace {

// Value-initialises the third member, so each test gives only a title and a path.
OfferedVolume volume(std::string title, std::string path) {
    return OfferedVolume{std::move(title), std::move(path), {}};
}

TEST(VolumeLists, LookupsByPathAndTitle) {
    VolumeLists lists;
    lists.publish({volume("Root", "/"), volume("USB", "/media/u/USB"), volume("USB", "/media/u/USB1")});
    // The index is the position in the published list, so the third volume gives 2. A mere prefix
    // of known paths, such as /media, matches nothing.
    EXPECT_EQ(lists.indexOfFreespacePath("/media/u/USB1"), 2u);
    EXPECT_EQ(lists.indexOfFreespacePath("/media"), std::nullopt);
    EXPECT_EQ(lists.pathForDisk("USB"), "/media/u/USB") << "the first of two equal titles";
    // A string that is no published title comes back unchanged, as a path.
    EXPECT_EQ(lists.pathForDisk("/home/u/file"), "/home/u/file");
    EXPECT_EQ(lists.getDiskMenuItem("/media/u/USB1"), "USB");
}

TEST(VolumeLists, UnknownPathRebuildsOnceThenFallsBackToItsLastComponent) {
    int rebuilds = 0;
    // The lambda captures self by reference before lists exists. It only dereferences self when a
    // lookup misses, and by then self has been set.
    VolumeLists* self = nullptr;
    VolumeLists lists([&] {
        ++rebuilds;
        self->publish({volume("New Disk", "/media/u/new")});
    });
    self = &lists;
    EXPECT_EQ(lists.getDiskMenuItem("/media/u/new"), "New Disk");
    EXPECT_EQ(rebuilds, 1);
    // The path is still unknown after the second rebuild, so the title falls back to the path's
    // last component.
    EXPECT_EQ(lists.getDiskMenuItem("/mnt/gone/away"), "away");
    EXPECT_EQ(rebuilds, 2);
}

TEST(VolumeLists, RealMachineOffersTheRootVolumeToRoot) {
    // Skipped unless the effective user id is 0, since the test expects / itself to be offered.
    if (::geteuid() != 0) GTEST_SKIP() << "an ordinary user may not write /";
    const auto offered = offeredVolumes(SystemWorkspace{});
    ASSERT_FALSE(offered.empty());
    EXPECT_EQ(offered.front().volume.mountPoint, "/");
    EXPECT_EQ(offered.front().freespacePath, "/");
}

}  // namespace
}  // namespace korvane
