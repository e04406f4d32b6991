// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/app/ItemPathsFromMime.h"

#include <QMimeData>
#include <QUrl>

namespace korvane::desktop {

bool localPathOfUrl(const QUrl& url, std::string& path) {
    if (!url.isValid() || url.scheme() != QStringLiteral("file")) return false;
    if (!url.host().isEmpty() && url.host() != QStringLiteral("localhost")) return false;
    // The encoded form keeps bytes that are not UTF-8 as %XX, so decoding it gives the name's
    // own bytes.
    const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    if (bytes.isEmpty() || bytes.front() != '/' || bytes.contains('\0')) return false;
    path = bytes.toStdString();
    return true;
}

std::vector<std::string> localPathsOf(const QMimeData& mime) {
    std::vector<std::string> paths;
    if (!mime.hasUrls()) return paths;
    for (const QUrl& url : mime.urls()) {
        std::string path;
        if (localPathOfUrl(url, path)) paths.push_back(std::move(path));
    }
    return paths;
}

}  // namespace korvane::desktop
