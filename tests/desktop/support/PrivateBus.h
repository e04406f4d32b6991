// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A dbus-daemon of the test's own, listening on a socket in the test's folder, with no service
// activation: only the stand-in services a test registers answer on it, whatever the machine
// has installed. Stopped by its process id when the test ends.

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <string>

namespace korvane::test {

// Skips the current test when dbus-daemon is not installed.
#define KORVANE_REQUIRE_DBUS_DAEMON()                                                             \
    do {                                                                                          \
        if (!::korvane::test::PrivateBus::daemonInstalled()) GTEST_SKIP() << "needs dbus-daemon"; \
    } while (0)

class PrivateBus {
public:
    static bool daemonInstalled();

    explicit PrivateBus(const std::string& folder);
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool running() const { return !address_.isEmpty(); }
    const std::string& error() const { return error_; }
    const QString& address() const { return address_; }

    // A new connection to this bus; disconnected when the bus goes.
    QDBusConnection connect();

private:
    QProcess daemon_;
    QString address_;
    std::string error_;
    QStringList connectionNames_;
};

}  // namespace korvane::test
