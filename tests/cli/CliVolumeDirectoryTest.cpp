// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "cli/CliVolumeDirectory.h"

namespace korvane::cli {
namespace {

// Makes an offered volume whose title and display name are `title` and whose path and mount point
// are `path`.
OfferedVolume volume(std::string title, std::string path) {
    VolumeInfo info;
    info.mountPoint = path;
    info.displayName = title;
    return OfferedVolume{std::move(title), std::move(path), info};
}

TEST(CliVolumeDirectory, AVolumeNamedOnPurposeStaysOfferedAfterANewListing) {
    std::vector<OfferedVolume> mounted{volume("Root", "/")};
    int listings = 0;
    // The listing counts its own calls. The constructor lists once, as the check below shows.
    CliVolumeDirectory volumes([&] {
        ++listings;
        return mounted;
    });
    EXPECT_EQ(listings, 1);
    volumes.add(volume("scratch", "/mnt/scratch"));
    // The added volume comes after Root's listing, at index 1.
    EXPECT_EQ(volumes.directory().indexOfFreespacePath("/mnt/scratch"), 1u);

    // A volume mounted since is found by a lookup that misses, and the added one stays.
    mounted.push_back(volume("USB", "/media/u/USB"));
    // USB is not yet known, so this lookup lists the volumes again and finds it.
    EXPECT_EQ(volumes.directory().getDiskMenuItem("/media/u/USB"), "USB");
    EXPECT_EQ(volumes.directory().pathForDisk("scratch"), "/mnt/scratch");
    // A path that names no volume comes back unchanged.
    EXPECT_EQ(volumes.directory().pathForDisk("/home/u/a.txt"), "/home/u/a.txt");
    // Three volumes: Root and USB from the new listing, with the added scratch kept last.
    ASSERT_EQ(volumes.volumes().size(), 3u);
    EXPECT_EQ(volumes.volumes().back().title, "scratch");
}

}  // namespace
}  // namespace korvane::cli
