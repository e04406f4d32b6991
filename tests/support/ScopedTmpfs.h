// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A real, size-limited tmpfs for tests that need a full disk. Mounting needs root (CI runs as
// root); elsewhere the test skips with GTEST_SKIP through requireRoot().

#include <string>

#include "support/MountNamespace.h"

namespace korvane::test {

bool runningAsRoot();

class ScopedTmpfs {
public:
    // Mounts a tmpfs of `bytes` on a new folder under `parent` (a TempDir's path).
    ScopedTmpfs(const std::string& parent, long long bytes, const std::string& options = {});
    ~ScopedTmpfs();
    ScopedTmpfs(const ScopedTmpfs&) = delete;
    ScopedTmpfs& operator=(const ScopedTmpfs&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& path() const { return path_; }
    const std::string& error() const { return error_; }

private:
    std::string path_;
    std::string error_;
    bool mounted_ = false;
};

// Free bytes an ordinary user could fill (f_bavail * f_frsize).
long long freeBytes(const std::string& path);

}  // namespace korvane::test

// Skips the current test unless it runs as root.
#define KORVANE_REQUIRE_ROOT()                                               \
    do {                                                                     \
        if (!::korvane::test::runningAsRoot()) GTEST_SKIP() << "needs root"; \
    } while (0)
