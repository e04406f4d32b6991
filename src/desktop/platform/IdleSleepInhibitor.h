// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The idle-sleep inhibitor (older name: IdleSleepInhibitor).
//
// Keeps the machine from going to sleep when idle for exactly as long as the object lives.
//
// systemd-logind is asked first, on the system bus: Inhibit("idle:sleep", ..., "block") answers
// with a descriptor, and the lock holds until every copy of it is closed: this object holds the
// only one, and the lock also ends should the process die. Where logind refuses (no system bus, or a process
// outside a local session that polkit turns away), the desktop's screen saver service on the session bus is
// asked instead (org.freedesktop.ScreenSaver, as KDE Plasma, Xfce and others offer it).
//
// Made and destroyed on a shredding worker thread: only blocking D-Bus calls are used, which
// Qt runs through its own bus thread and which need no event loop on the calling thread.

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <memory>
#include <optional>
#include <string>

#include "platform/Result.h"
#include "platform/SystemConsole.h"

namespace korvane::desktop {

// Where to ask; tests hand in connections to a private bus.
struct PowerAssertionBuses {
    QDBusConnection system;
    QDBusConnection session;

    static PowerAssertionBuses standard();
};

class IdleSleepInhibitor {
public:
    static constexpr const char* kPreventUserIdleSystemSleep = "PreventUserIdleSystemSleep";

    // The assertion, or nullptr when the system refuses it; the reason is then stored in `error`
    // when given and written to the console, and the caller carries on without it.
    static std::unique_ptr<IdleSleepInhibitor> initWithType(
        const std::string& type, const std::string& name, Error* error = nullptr,
        const PowerAssertionBuses& buses = PowerAssertionBuses::standard(),
        const ConsoleSink& console = systemConsole());
    ~IdleSleepInhibitor();  // lets the machine sleep again
    IdleSleepInhibitor(const IdleSleepInhibitor&) = delete;
    IdleSleepInhibitor& operator=(const IdleSleepInhibitor&) = delete;

private:
    IdleSleepInhibitor(QDBusUnixFileDescriptor logindLock, std::optional<uint> screenSaverCookie,
                       QDBusConnection session, ConsoleSink console);

    QDBusUnixFileDescriptor logindLock_;
    std::optional<uint> screenSaverCookie_;
    QDBusConnection session_;
    ConsoleSink console_;
};

}  // namespace korvane::desktop
