// SPDX-License-Identifier: GPL-3.0-or-later
// The settings store's tests: GoogleTest inside a QCoreApplication, whose event loop is where
// QSettings writes its file by itself.

#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char* argv[]) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
