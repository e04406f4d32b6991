// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "desktop/app/StartupEnvironment.h"
#include "support/ParamNames.h"

namespace korvane::desktop {
namespace {

// One case: the variables the environment holds, the command line, and whether displayAvailable
// should report a display for them.
struct DisplayRow {
    std::map<std::string, std::string> env;
    std::vector<std::string_view> arguments;
    bool expected;
};

// Lets GoogleTest print a failing row as its variables and arguments instead of raw bytes.
void PrintTo(const DisplayRow& row, std::ostream* os) {
    for (const auto& [name, value] : row.env) *os << name << "=" << value << " ";
    for (std::string_view a : row.arguments) *os << a << " ";
}

class DisplayAvailable : public ::testing::TestWithParam<DisplayRow> {};

TEST_P(DisplayAvailable, AsQtWouldFindOne) {
    const DisplayRow& row = GetParam();
    // A name missing from row.env gives nullopt, so an unset variable differs from one set to
    // empty; the second row depends on this, since DISPLAY and WAYLAND_DISPLAY set but empty must
    // still mean no display.
    EnvironmentLookup env = [&](const std::string& name) -> std::optional<std::string> {
        auto it = row.env.find(name);
        if (it == row.env.end()) return std::nullopt;
        return it->second;
    };
    EXPECT_EQ(displayAvailable(env, row.arguments), row.expected);
}

// On the command line, "-platform offscreen" and "--platform offscreen" both count, while
// "-platform" with no value after it does not, nor does an argument that only ends in "-platform".
INSTANTIATE_TEST_SUITE_P(
    Rows, DisplayAvailable,
    ::testing::Values(DisplayRow{{}, {"korvane-x"}, false},
                      DisplayRow{{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, {"korvane-x"}, false},
                      DisplayRow{{{"DISPLAY", ":0"}}, {"korvane-x"}, true},
                      DisplayRow{{{"WAYLAND_DISPLAY", "wayland-0"}}, {"korvane-x"}, true},
                      DisplayRow{{{"QT_QPA_PLATFORM", "offscreen"}}, {"korvane-x"}, true},
                      DisplayRow{{}, {"korvane-x", "-platform", "offscreen"}, true},
                      DisplayRow{{}, {"korvane-x", "--platform", "offscreen"}, true},
                      DisplayRow{{}, {"korvane-x", "-platform"}, false},
                      DisplayRow{{}, {"korvane-x", "/home/u/-platform"}, false}),
    [](const auto& row) {
        // The test's name is built from each row's variables and arguments, with its index passed
        // to rowName alongside.
        std::string words;
        for (const auto& [name, value] : row.param.env) words += name + " " + value + " ";
        for (const auto& arg : row.param.arguments) words += std::string(arg) + " ";
        return korvane::test::rowName(row.index, words);
    });

TEST(StartupEnvironment, RelativeXdgBaseDirsAreDroppedAndAbsoluteOnesKept) {
    const char* names[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"};
    // Unset variables are saved as nullopt, so the restore below can unset them rather than set
    // them to empty.
    std::map<std::string, std::optional<std::string>> saved;
    for (const char* n : names) {
        const char* v = std::getenv(n);
        saved[n] = v ? std::optional<std::string>(v) : std::nullopt;
    }
    ::setenv("XDG_CONFIG_HOME", "relative/config", 1);
    ::setenv("XDG_DATA_HOME", "/abs/data", 1);
    ::setenv("XDG_CACHE_HOME", "", 1);
    ::setenv("XDG_STATE_HOME", "./state", 1);

    // Expected here: the relative "relative/config" and "./state" are removed, "/abs/data" stays,
    // and the empty value is left as it is.
    dropRelativeXdgBaseDirs();

    EXPECT_EQ(std::getenv("XDG_CONFIG_HOME"), nullptr);
    EXPECT_STREQ(std::getenv("XDG_DATA_HOME"), "/abs/data");
    EXPECT_STREQ(std::getenv("XDG_CACHE_HOME"), "") << "empty already means unset";
    EXPECT_EQ(std::getenv("XDG_STATE_HOME"), nullptr);

    // Puts the four variables back as they were, so later tests in this process do not see the
    // values set above.
    for (const auto& [n, v] : saved) {
        if (v)
            ::setenv(n.c_str(), v->c_str(), 1);
        else
            ::unsetenv(n.c_str());
    }
}

}  // namespace
}  // namespace korvane::desktop
