// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Each test gets its own folder, removed with everything in it when the test ends.

#include <string>

namespace korvane::test {

class TempDir {
public:
    // Made under $TMPDIR (default /tmp), or under `parent` when given.
    explicit TempDir(const std::string& parent = {});
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Small file helpers for fixtures.
void writeFile(const std::string& path, const std::string& content);
std::string readFile(const std::string& path);
void makeFileOfSize(const std::string& path, long long size, unsigned char byte = 0x11);
bool exists(const std::string& path);  // lstat: a dangling link exists

}  // namespace korvane::test
