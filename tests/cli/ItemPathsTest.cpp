// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/ItemPaths.h"
#include "support/TempDir.h"

namespace korvane::cli {
namespace {

using test::TempDir;

std::string real(const std::string& path) {
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) ? buffer : "";
}

TEST(ItemPaths, TheItemsOwnNameIsNeverResolved) {
    TempDir dir;
    const std::string root = real(dir.path());
    ASSERT_EQ(::mkdir((root + "/folder").c_str(), 0700), 0);
    ASSERT_EQ(::symlink("folder", (root + "/link").c_str()), 0);
    ASSERT_EQ(::symlink(root.c_str(), (root + "/up").c_str()), 0);

    struct Row {
        std::string operand;
        std::string cwd;
        std::optional<std::string> expected;
    };
    const Row rows[] = {
        {"folder", root, root + "/folder"},
        {"./folder/", root, root + "/folder"},
        {root + "//folder", "", root + "/folder"},
        // A link is the item, with or without a trailing slash: what it points to is not.
        {"link", root, root + "/link"},
        {"link/", root, root + "/link"},
        // Folders on the way are resolved, links among them too.
        {"up/folder", root, root + "/folder"},
        {"link/new", root, root + "/folder/new"},
        {".", root + "/folder", root + "/folder"},
        {"..", root + "/folder", root},
        {"/", root, "/"},
        {"missing/item", root, std::nullopt},
        {"relative", "", std::nullopt},
        {"", root, std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(absoluteItemPath(row.operand, row.cwd), row.expected) << row.operand;
}

}  // namespace
}  // namespace korvane::cli
