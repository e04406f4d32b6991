// The desktop tests' entry: GoogleTest inside a QApplication. A test program run by hand gets
// the same headless set-up that ctest gives it.

#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char* argv[]) {
    // Never a real window, and never a dbus-daemon autolaunched to outlive the test.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
