// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "log/LogFilePath.h"

namespace korvane {
namespace {

// xdgStateHome and home are the two values the path is built from; expected is the resulting path,
// or nullopt when none can be made.
struct PathCase {
    const char* name;
    const char* xdgStateHome;
    const char* home;
    std::optional<std::string> expected;
};

class LogFilePath : public ::testing::TestWithParam<PathCase> {};

TEST_P(LogFilePath, FollowsTheStateHome) {
    EXPECT_EQ(logFilePath(GetParam().xdgStateHome, GetParam().home), GetParam().expected);
}

// An absolute state home gets the program's folder and file appended, with a trailing slash not
// doubled. An empty or relative state home falls back to home plus .local/state, and an empty or
// relative home gives no path.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogFilePath,
    ::testing::Values(
        PathCase{"StateHome", "/x/state", "/home/u", "/x/state/Korvane X/Korvane X Log.txt"},
        PathCase{"StateHomeWithSlash", "/x/state/", "/home/u", "/x/state/Korvane X/Korvane X Log.txt"},
        PathCase{"DefaultUnderHome", "", "/home/u", "/home/u/.local/state/Korvane X/Korvane X Log.txt"},
        PathCase{"RelativeStateHomeIgnored", "state", "/home/u",
                 "/home/u/.local/state/Korvane X/Korvane X Log.txt"},
        PathCase{"HomeWithSlash", "", "/home/u/", "/home/u/.local/state/Korvane X/Korvane X Log.txt"},
        PathCase{"RootHome", "", "/", "/.local/state/Korvane X/Korvane X Log.txt"},
        PathCase{"NoHome", "", "", std::nullopt}, PathCase{"RelativeHome", "rel", "u", std::nullopt}),
    [](const auto& row) { return std::string(row.param.name); });

// Depends on the environment of the test run, so only the shape is checked: absolute, and ending
// in the folder and file names.
TEST(LogFilePath, CurrentUserHasOne) {
    const auto path = logFilePathForCurrentUser();
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(path->front(), '/');
    EXPECT_TRUE(path->ends_with("/Korvane X/Korvane X Log.txt"));
}

}  // namespace
}  // namespace korvane
