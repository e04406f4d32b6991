// SPDX-License-Identifier: GPL-3.0-or-later
// The entry of the test programs: GoogleTest, run off the machine's own volumes.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "support/MountNamespace.h"

int main(int argc, char* argv[]) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (as CTest does when it builds its list) touches nothing.
    if (!::testing::GTEST_FLAG(list_tests)) {
        if (const std::string why = korvane::test::isolateTestProcess(); !why.empty()) {
            std::fprintf(stderr, "cannot keep the tests off this machine's volumes: %s\n", why.c_str());
            return 1;
        }
    }
    return RUN_ALL_TESTS();
}
