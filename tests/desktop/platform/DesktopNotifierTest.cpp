// SPDX-License-Identifier: GPL-3.0-or-later
// Desktop notifications reach the session's notification service, with file names as text.

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QTest>
#include <QVariantMap>

#include "desktop/platform/DesktopNotifier.h"
#include "support/PrivateBus.h"
#include "support/TempDir.h"

namespace korvane::desktop {
namespace {

// org.freedesktop.Notifications, as a notification server offers it.
class FakeNotifications final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    QStringList seen;  // application, summary, body of each call

public slots:
    // Exported through ExportAllSlots, so this slot's name and argument types make up the D-Bus
    // method that a client calls; the unnamed parameters are received and ignored, and the
    // returned 1 is the notification id that the caller gets back.
    uint Notify(const QString& application, uint, const QString&, const QString& summary, const QString& body,
                const QStringList&, const QVariantMap&, int) {
        seen << application << summary << body;
        return 1;
    }
};

TEST(DesktopNotifier, ReachesTheNotificationServiceWithNamesAsText) {
    KORVANE_REQUIRE_DBUS_DAEMON();
    korvane::test::TempDir dir;
    // A private bus in the test's own folder keeps the call away from the session's real
    // notification service.
    korvane::test::PrivateBus bus(dir.path());
    ASSERT_TRUE(bus.running()) << bus.error();
    QDBusConnection service = bus.connect();
    FakeNotifications server;
    // The object is registered at its path before the name is claimed, so a call that arrives as
    // soon as the name appears finds it.
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server,
                                       QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.Notifications")));

    // The notifier has its own connection, so the call goes through the bus daemon to the server's
    // connection.
    DesktopNotifier(bus.connect()).notify(QStringLiteral("Korvane X"), QStringLiteral("Done: <b>a</b>.txt"));
    // Notify runs only while events are processed, which qWaitFor does for up to ten seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.seen.isEmpty(); }, 10000));
    EXPECT_EQ(server.seen, (QStringList{QStringLiteral("Korvane X"), QStringLiteral("Korvane X"),
                                        QStringLiteral("Done: &lt;b&gt;a&lt;/b&gt;.txt")}));
}

}  // namespace
}  // namespace korvane::desktop

#include "DesktopNotifierTest.moc"
