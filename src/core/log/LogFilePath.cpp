// SPDX-License-Identifier: GPL-3.0-or-later
#include "log/LogFilePath.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace korvane {
namespace {

// Keeps at least one character, and a bare root becomes empty so the caller's appended
// "/.local/state" does not start with "//": "/home/a//" gives "/home/a", "/" gives "".
bool isAbsolute(std::string_view p) { return !p.empty() && p.front() == '/'; }

std::string withoutTrailingSlashes(std::string_view p) {
    while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
    return std::string(p == "/" ? "" : p);
}

std::string envValue(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::string homeFromPasswordDatabase() {
    // sysconf answers -1 when the system sets no size limit; a 16384-byte buffer is used then.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd pw{};
    passwd* found = nullptr;
    // No entry for the user, or an error, gives an empty home, which logFilePath does not count as
    // absolute.
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found || !found->pw_dir)
        return {};
    return found->pw_dir;
}

}  // namespace

std::optional<std::string> logFilePath(std::string_view xdgStateHome, std::string_view home) {
    std::string state;
    // An absolute XDG_STATE_HOME wins over home; "/home/a/" as home with no state home gives
    // "/home/a/.local/state/Korvane X/Korvane X Log.txt".
    if (isAbsolute(xdgStateHome))
        state = withoutTrailingSlashes(xdgStateHome);
    else if (isAbsolute(home))
        state = withoutTrailingSlashes(home) + "/.local/state";
    else
        return std::nullopt;
    return state + "/" + std::string(kLogFolderName) + "/" + std::string(kLogFileName);
}

std::optional<std::string> logFilePathForCurrentUser() {
    std::string home = envValue("HOME");
    if (!isAbsolute(home)) home = homeFromPasswordDatabase();
    return logFilePath(envValue("XDG_STATE_HOME"), home);
}

}  // namespace korvane
