// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ProcessEnvironment.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace korvane {

EnvironmentLookup processEnvironment() {
    return [](const std::string& name) -> std::optional<std::string> {
        // The variable is read at each call, not when the lookup is made, and copied before
        // returning.
        const char* value = std::getenv(name.c_str());
        if (!value) return std::nullopt;
        return std::string(value);
    };
}

std::string homeFolder(const EnvironmentLookup& env) {
    // An unset, empty or relative $HOME falls through to the password database.
    if (auto home = env("HOME"); home && !home->empty() && home->front() == '/') return *home;
    std::vector<char> buffer(1024);
    struct passwd pw {};
    struct passwd* found = nullptr;
    int rc = 0;
    // The buffer starts at 1024 bytes and doubles on ERANGE; the last try uses 1 MiB, and still
    // too small answers "".
    while ((rc = ::getpwuid_r(::getuid(), &pw, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < (1U << 20)) {
        buffer.resize(buffer.size() * 2);
    }
    // No entry, or a relative home directory, answers "".
    if (rc == 0 && found && found->pw_dir && found->pw_dir[0] == '/') return found->pw_dir;
    return {};
}

}  // namespace korvane
