// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/platform/DesktopNotifier.h"

#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace korvane::desktop {

void DesktopNotifier::notify(const QString& summary, const QString& body) {
    if (!session_.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // The body is markup for some servers: a file name must show as it is.
    call << QStringLiteral("Korvane X") << 0u << QStringLiteral("korvane-x") << summary
         << body.toHtmlEscaped() << QStringList() << QVariantMap() << -1;
    session_.send(call);
}

}  // namespace korvane::desktop
