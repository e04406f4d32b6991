// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <map>

#include "platform/Sandbox.h"
#include "support/TempDir.h"

namespace korvane {
namespace {

// Builds a lookup from a fixed map, so a test sets exactly the variables detection sees; a name
// missing from the map gives nullopt, the same as an unset variable.
EnvironmentLookup environment(std::map<std::string, std::string> values) {
    return [values = std::move(values)](const std::string& name) -> std::optional<std::string> {
        auto it = values.find(name);
        if (it == values.end()) return std::nullopt;
        return it->second;
    };
}

TEST(Sandbox, FlatpakByItsInfoFileSnapByBothVariables) {
    test::TempDir plain;
    test::TempDir flatpak;
    test::writeFile(flatpak / ".flatpak-info", "[Application]\nname=org.example.App\n");

    // Flatpak is recognised by a .flatpak-info file under the given root, with or without a
    // trailing slash on the root. Snap needs both SNAP and SNAP_NAME set.
    EXPECT_EQ(detectSandbox(plain.path(), environment({})), Sandbox::None);
    EXPECT_EQ(detectSandbox(flatpak.path(), environment({})), Sandbox::Flatpak);
    EXPECT_EQ(detectSandbox(flatpak.path() + "/", environment({})), Sandbox::Flatpak);
    EXPECT_EQ(detectSandbox(plain.path(), environment({{"SNAP", "/snap/x/1"}, {"SNAP_NAME", "x"}})),
              Sandbox::Snap);
    // SNAP alone is not enough, and an empty SNAP counts as unset even when SNAP_NAME is given.
    EXPECT_EQ(detectSandbox(plain.path(), environment({{"SNAP", "/snap/x/1"}})), Sandbox::None);
    EXPECT_EQ(detectSandbox(plain.path(), environment({{"SNAP", ""}, {"SNAP_NAME", "x"}})), Sandbox::None);
    EXPECT_TRUE(appIsSandboxed(flatpak.path(), environment({})));
    EXPECT_FALSE(appIsSandboxed(plain.path(), environment({})));
}

}  // namespace
}  // namespace korvane
