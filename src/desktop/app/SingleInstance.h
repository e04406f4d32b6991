// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One Korvane X per user: a second launch hands the paths it was given to the instance that
// runs already and ends, instead of starting a second main window. The instances meet at a
// local socket in the user's runtime folder ($XDG_RUNTIME_DIR, the user's own and closed to
// others), which is made for the owner only; the receiver also checks that the peer is the
// same user and keeps only absolute paths.

#include <QObject>
#include <QPointer>
#include <optional>
#include <string>
#include <vector>

#include "platform/ProcessEnvironment.h"
#include "platform/SystemConsole.h"

class QLocalServer;
class QLocalSocket;

namespace korvane::desktop {

// The socket's path, or nothing when there is no private runtime folder: XDG_RUNTIME_DIR must
// be absolute, a real folder (not a link), owned by this user and closed to everyone else.
std::optional<std::string> instanceSocketPath(const EnvironmentLookup& env);

class SingleInstance final : public QObject {
    Q_OBJECT

public:
    enum class Role {
        Primary,    // listening: later launches hand their paths here
        HandedOff,  // another instance took the paths; this process should end
        Alone,      // no way to meet other instances; run without
    };

    // How long a second launch waits for the running instance to answer.
    static constexpr int kHandOffTimeoutMs = 5000;

    explicit SingleInstance(ConsoleSink console = systemConsole(), int handOffTimeoutMs = kHandOffTimeoutMs,
                            QObject* parent = nullptr);
    ~SingleInstance() override;

    // Hands `paths` to a running instance at `socketPath`, or becomes the one that listens
    // there. Two launches at the same moment are put in line by a lock file beside the socket,
    // so exactly one of them listens. A socket left by an instance that died is removed; one
    // whose instance is alive but does not answer in time (busy on its main thread) keeps the
    // paths until it is free.
    Role start(const std::optional<std::string>& socketPath, const std::vector<std::string>& paths);

signals:
    // A later launch's paths (possibly none: it only asks to be brought to the front).
    void pathsReceived(const std::vector<std::string>& paths);

private:
    bool handOff(const std::string& socketPath, const std::vector<std::string>& paths);
    bool listen(const std::string& socketPath);
    void accept(QLocalServer& server);
    void readFrom(QLocalSocket* socket);

    ConsoleSink console_;
    int timeoutMs_;
    QPointer<QLocalServer> server_;
};

}  // namespace korvane::desktop
