// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop tests' entry: GoogleTest inside a QApplication. A test program run by hand gets
// the same headless set-up that ctest gives it.

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>
#include <string>

#include "support/MountNamespace.h"

int main(int argc, char* argv[]) {
    // Never a real window, and never a dbus-daemon autolaunched to outlive the test.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    ::testing::InitGoogleTest(&argc, argv);
    // Off the machine's own volumes, before Qt starts a thread; listing the tests touches nothing.
    if (!::testing::GTEST_FLAG(list_tests)) {
        if (const std::string why = korvane::test::isolateTestProcess(); !why.empty()) {
            std::fprintf(stderr, "cannot keep the tests off this machine's volumes: %s\n", why.c_str());
            return 1;
        }
    }
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
