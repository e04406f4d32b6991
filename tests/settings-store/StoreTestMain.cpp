// SPDX-License-Identifier: GPL-3.0-or-later
// The settings store's tests: GoogleTest inside a QCoreApplication, whose event loop is where
// QSettings writes its file by itself; off the machine's own volumes like every test program.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstdio>
#include <string>

#include "support/MountNamespace.h"

int main(int argc, char* argv[]) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!::testing::GTEST_FLAG(list_tests)) {
        if (const std::string why = korvane::test::isolateTestProcess(); !why.empty()) {
            std::fprintf(stderr, "cannot keep the tests off this machine's volumes: %s\n", why.c_str());
            return 1;
        }
    }
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
