// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Desktop notifications (org.freedesktop.Notifications on the session bus), for news the user
// should have while looking at another window. Sent without waiting for an answer; with no bus
// or no notification service, nothing happens.

#include <QDBusConnection>
#include <QString>

namespace korvane::desktop {

class DesktopNotifier {
public:
    explicit DesktopNotifier(QDBusConnection session) : session_(std::move(session)) {}

    void notify(const QString& summary, const QString& body);

private:
    QDBusConnection session_;
};

}  // namespace korvane::desktop
