// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/app/SingleInstance.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>

#include "desktop/app/AppConfig.h"
#include "desktop/app/LaunchPaths.h"
#include "platform/Paths.h"

namespace korvane::desktop {
namespace {

constexpr char kAcknowledgement = 'K';
// A sender that stalls part-way is cut off after this long.
constexpr int kReceiveTimeoutMs = 10000;

bool peerIsThisUser(const QLocalSocket& socket) {
    struct ucred peer {};
    socklen_t size = sizeof peer;
    const auto fd = static_cast<int>(socket.socketDescriptor());
    if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
    return peer.uid == ::getuid();
}

}  // namespace

std::optional<std::string> instanceSocketPath(const EnvironmentLookup& env) {
    const std::optional<std::string> runtime = env("XDG_RUNTIME_DIR");
    if (!runtime || runtime->empty() || runtime->front() != '/') return std::nullopt;
    const auto st = statNoFollow(*runtime);
    if (!st || !S_ISDIR(st->st_mode) || st->st_uid != ::getuid() || (st->st_mode & 077) != 0)
        return std::nullopt;
    return appendPath(*runtime, kInstanceSocketName);
}

SingleInstance::SingleInstance(ConsoleSink console, int handOffTimeoutMs, QObject* parent)
    : QObject(parent), console_(std::move(console)), timeoutMs_(handOffTimeoutMs) {}

SingleInstance::~SingleInstance() {
    if (server_) server_->close();  // removes the socket file
}

SingleInstance::Role SingleInstance::start(const std::optional<std::string>& socketPath,
                                           const std::vector<std::string>& paths) {
    if (!socketPath) {
        console_(
            "No private runtime folder (XDG_RUNTIME_DIR): later launches will open windows of their own");
        return Role::Alone;
    }
    QLockFile lock(QString::fromStdString(*socketPath + ".lock"));
    if (!lock.tryLock(timeoutMs_)) {
        console_("Could not take the launch lock beside " + *socketPath + ": running alone");
        return Role::Alone;
    }
    if (handOff(*socketPath, paths)) return Role::HandedOff;
    return listen(*socketPath) ? Role::Primary : Role::Alone;
}

bool SingleInstance::handOff(const std::string& socketPath, const std::vector<std::string>& paths) {
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(socketPath));
    if (!socket.waitForConnected(timeoutMs_)) return false;  // nobody listens there
    socket.write(encodeLaunchPaths(paths));
    if (!socket.waitForBytesWritten(timeoutMs_)) return false;
    // Answered once the paths are in the running instance's list.
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(timeoutMs_)) {
            // Alive but busy (a run on its main thread): the paths wait in its socket and reach
            // its list when it is free. Its socket must not be taken over as a dead one's.
            console_("Korvane X is busy: the paths reach its list when it is free");
            return true;
        }
    }
    char answer = 0;
    return socket.read(&answer, 1) == 1 && answer == kAcknowledgement;
}

bool SingleInstance::listen(const std::string& socketPath) {
    // Nobody answered there: whatever socket is left is an instance's that died. Only a socket
    // is removed; anything else at that name is not ours to touch.
    if (auto st = statNoFollow(socketPath)) {
        if (!S_ISSOCK(st->st_mode)) {
            console_("Something that is not a socket is in the way at " + socketPath + ": running alone");
            return false;
        }
        QLocalServer::removeServer(QString::fromStdString(socketPath));
    }
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(QString::fromStdString(socketPath))) {
        console_("Could not listen at " + socketPath + ": " + server->errorString().toStdString());
        delete server;
        return false;
    }
    server_ = server;
    connect(server, &QLocalServer::newConnection, this, [this, server] { accept(*server); });
    return true;
}

void SingleInstance::accept(QLocalServer& server) {
    while (QLocalSocket* socket = server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(*socket)) {
            socket->abort();
            continue;
        }
        QTimer::singleShot(kReceiveTimeoutMs, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        if (socket->bytesAvailable() > 0) readFrom(socket);
    }
}

void SingleInstance::readFrom(QLocalSocket* socket) {
    bool malformed = false;
    const std::optional<std::vector<std::string>> paths =
        decodeLaunchPaths(socket->peek(socket->bytesAvailable()), malformed);
    if (malformed) {
        socket->abort();
        return;
    }
    if (!paths) return;  // the rest is still on its way
    socket->readAll();
    emit pathsReceived(*paths);
    socket->write(&kAcknowledgement, 1);
    socket->disconnectFromServer();  // after the answer has gone out
}

}  // namespace korvane::desktop
