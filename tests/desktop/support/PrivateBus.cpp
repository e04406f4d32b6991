// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/PrivateBus.h"

#include <sys/prctl.h>

#include <QStandardPaths>
#include <atomic>
#include <csignal>

#include "support/TempDir.h"

namespace korvane::test {
namespace {

QString configFor(const std::string& socketPath) {
    // %1 is the socket path, inserted as it is; EXTERNAL auth has the daemon check the peer's
    // credentials on that socket, and the default policy lets any connection send anywhere,
    // eavesdrop and own any name.
    return QStringLiteral(
               "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n"
               "  <type>session</type>\n"
               "  <listen>unix:path=%1</listen>\n"
               "  <auth>EXTERNAL</auth>\n"
               "  <policy context=\"default\">\n"
               "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
               "    <allow eavesdrop=\"true\"/>\n"
               "    <allow own=\"*\"/>\n"
               "  </policy>\n"
               "</busconfig>\n")
        .arg(QString::fromStdString(socketPath));
}

}  // namespace

bool PrivateBus::daemonInstalled() {
    return !QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty();
}

// On any failure error_ says why and address_ stays empty, which is what running() reports.
PrivateBus::PrivateBus(const std::string& folder) {
    const std::string config = folder + "/bus.conf";
    writeFile(config, configFor(folder + "/bus.sock").toStdString());
    daemon_.setProgram(QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")));
    daemon_.setArguments({QStringLiteral("--config-file=") + QString::fromStdString(config),
                          QStringLiteral("--nofork"), QStringLiteral("--nosyslog"),
                          QStringLiteral("--print-address")});
    // Kept apart so that standard output holds only the address line, while standard error is
    // saved for the failure message.
    daemon_.setProcessChannelMode(QProcess::SeparateChannels);
    // Should the test process die, the daemon goes with it rather than outliving the run.
    daemon_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    daemon_.start();
    if (!daemon_.waitForStarted(10000)) {
        error_ = "dbus-daemon did not start: " + daemon_.errorString().toStdString();
        return;
    }
    // The daemon prints its address once it listens.
    while (!daemon_.canReadLine() && daemon_.waitForReadyRead(10000)) {
    }
    // The wait loop ends once a whole line is waiting, or when a wait of up to 10 seconds brings
    // nothing new; readLine then gives whatever there is, possibly nothing.
    const QString line = QString::fromUtf8(daemon_.readLine()).trimmed();
    if (line.isEmpty()) {
        error_ =
            "dbus-daemon gave no address: " + QString::fromUtf8(daemon_.readAllStandardError()).toStdString();
        return;
    }
    address_ = line;
}

PrivateBus::~PrivateBus() {
    // Connections are dropped before the daemon is stopped; SIGTERM comes first, then SIGKILL if
    // the daemon is still running after 5 seconds.
    for (const QString& name : connectionNames_) QDBusConnection::disconnectFromBus(name);
    if (daemon_.state() != QProcess::NotRunning) {
        daemon_.terminate();
        if (!daemon_.waitForFinished(5000)) {
            daemon_.kill();
            daemon_.waitForFinished(5000);
        }
    }
}

QDBusConnection PrivateBus::connect() {
    // Shared by every PrivateBus in the process, because connection names are process-wide and
    // connectToBus hands back an existing connection of the same name: two buses would otherwise
    // both hand out korvane-test-bus-0.
    static std::atomic<int> counter{0};
    const QString name = QStringLiteral("korvane-test-bus-%1").arg(counter++);
    connectionNames_.push_back(name);
    return QDBusConnection::connectToBus(address_, name);
}

}  // namespace korvane::test
