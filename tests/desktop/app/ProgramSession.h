// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The environment for starting the real korvane-x: a user's session of its own (home,
// settings, log and runtime folder under a test's folder), offscreen, without a session bus.

#include <sys/stat.h>

#include <QProcessEnvironment>
#include <QString>

#include "support/TempDir.h"

namespace korvane::desktop::test {

inline QProcessEnvironment sessionIn(const korvane::test::TempDir& dir) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* sub : {"home", "config", "state", "runtime"}) ::mkdir((dir / sub).c_str(), 0700);
    env.insert(QStringLiteral("HOME"), QString::fromStdString(dir / "home"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(dir / "config"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), QString::fromStdString(dir / "state"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(dir / "runtime"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    return env;
}

}  // namespace korvane::desktop::test
