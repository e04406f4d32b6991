// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "disc/DriveAccess.h"

namespace korvane {
namespace {

TEST(DriveAccess, NamesTheGroupAndWhatToDo) {
    const std::string member = driveAccessAdvice("/dev/sr0", "cdrom", S_IFBLK | 0660, "ann");
    EXPECT_NE(member.find("\"cdrom\""), std::string::npos) << member;
    EXPECT_NE(member.find("0660"), std::string::npos);
    EXPECT_NE(member.find("adduser ann cdrom"), std::string::npos);

    // A group without write access is no help: joining it would not do.
    const std::string readOnly = driveAccessAdvice("/dev/sr0", "cdrom", S_IFBLK | 0640, "ann");
    EXPECT_EQ(readOnly.find("adduser"), std::string::npos) << readOnly;
    EXPECT_NE(readOnly.find("administrator"), std::string::npos);
}

}  // namespace
}  // namespace korvane
