// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Paths opened on the application's icon: the arguments the desktop entry's %F passes at
// launch, and what a second launch hands to the running instance. The program takes no
// options, so every argument is a path. Nothing here resolves links or cleans a path: "a/.."
// may mean something else through a link, and a link must reach the engine as itself.

#include <QByteArray>
#include <optional>
#include <string>
#include <vector>

namespace korvane::desktop {

// The arguments after the program's name (Qt has taken its own out already), each made
// absolute against `currentFolder` when it is relative. Empty arguments are skipped.
std::vector<std::string> launchPaths(int argc, char** argv, const std::string& currentFolder);

// The calling process's current folder, "" when it cannot be told (removed, too long).
std::string currentFolder();

// What a second launch sends: the paths, as bytes, in order.
QByteArray encodeLaunchPaths(const std::vector<std::string>& paths);
// Reads a message made by encodeLaunchPaths from the front of `buffer`. Nothing yet while the
// message is incomplete; `malformed` is set when it can never be one (the sender is then cut
// off). Only absolute paths without a NUL are kept: the receiver never takes a relative path,
// whose meaning depends on the sender's folder.
std::optional<std::vector<std::string>> decodeLaunchPaths(const QByteArray& buffer, bool& malformed);

// The most a message may hold; a longer one is malformed.
inline constexpr int kMaxLaunchMessageBytes = 4 * 1024 * 1024;

}  // namespace korvane::desktop
