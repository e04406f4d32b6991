// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/app/LaunchPaths.h"

#include <unistd.h>

#include <QDataStream>
#include <QIODevice>
#include <climits>
#include <vector>

namespace korvane::desktop {
namespace {

// First word of every message; a buffer that starts with any other value is malformed.
constexpr quint32 kMagic = 0x4B565831;  // "KVX1"

}  // namespace

std::string currentFolder() {
    std::vector<char> buffer(PATH_MAX);
    // getcwd fails when the folder is longer than the buffer or can no longer be reached, and then
    // the result is "".
    if (!::getcwd(buffer.data(), buffer.size())) return {};
    return buffer.data();
}

std::vector<std::string> launchPaths(int argc, char** argv, const std::string& folder) {
    std::vector<std::string> paths;
    // Starts at 1 to skip the program's own name.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i] ? argv[i] : "";
        if (arg.empty()) continue;
        if (arg.front() != '/') {
            if (folder.empty()) continue;  // no way to tell what it names
            // Joined without cleaning: folder "/" with "a" gives "/a", and "/home/u" with "x/../y"
            // gives "/home/u/x/../y".
            arg = (folder == "/" ? folder : folder + "/") + arg;
        }
        paths.push_back(std::move(arg));
    }
    return paths;
}

QByteArray encodeLaunchPaths(const std::vector<std::string>& paths) {
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    // A fixed stream version, so the sending and the receiving instance lay out the bytes alike.
    out.setVersion(QDataStream::Qt_6_0);
    out << kMagic << static_cast<quint32>(paths.size());
    for (const std::string& p : paths) out << QByteArray::fromStdString(p);
    return message;
}

std::optional<std::vector<std::string>> decodeLaunchPaths(const QByteArray& buffer, bool& malformed) {
    malformed = false;
    if (buffer.size() > kMaxLaunchMessageBytes) {
        malformed = true;
        return std::nullopt;
    }
    QDataStream in(buffer);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0;
    quint32 count = 0;
    in >> magic >> count;
    // The header is not all there yet, so `malformed` stays false and the caller may wait for more
    // bytes.
    if (in.status() != QDataStream::Ok) return std::nullopt;  // not all there yet
    // Each path needs at least its 4-byte length, so a count above 4 MiB / 4 = 1,048,576 could
    // never fit in an allowed message.
    if (magic != kMagic || count > static_cast<quint32>(kMaxLaunchMessageBytes / 4)) {
        malformed = true;
        return std::nullopt;
    }
    std::vector<std::string> paths;
    for (quint32 i = 0; i < count; ++i) {
        QByteArray path;
        in >> path;
        // A path cut short means the message is still incomplete.
        if (in.status() != QDataStream::Ok) return std::nullopt;
        // A rejected path has already been read in full, so the stream stays in step for the next
        // one.
        if (path.isEmpty() || path.front() != '/' || path.contains('\0')) continue;
        paths.push_back(path.toStdString());
    }
    return paths;
}

}  // namespace korvane::desktop
