// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The paths a drop carries: the local files of a text/uri-list. Paths are kept as the bytes
// the file system knows them by (a file manager percent-encodes a name that is not UTF-8, and
// the engine must get that very name back, not one with replacement characters).

#include <string>
#include <vector>

class QMimeData;
class QUrl;

namespace korvane::desktop {

// The local file path of a URL: a "file" URL without a host (or "localhost") whose path is
// absolute; nothing for anything else (web addresses, remote shares, relative paths).
bool localPathOfUrl(const QUrl& url, std::string& path);

// Every local path of the drop, in the drop's order; web and remote URLs are left out.
std::vector<std::string> localPathsOf(const QMimeData& mime);

}  // namespace korvane::desktop
