// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A size-limited tmpfs on a new folder, for filling a volume's free space. It is mounted in a
// mount namespace of this process's own, so that it goes with the process however the process
// ends (a crash, Ctrl-C, a kill), and unmounted when the object goes. Needs root.

#include <cstdint>
#include <string>

namespace korvane::bench {

// A mount namespace of this process whose mounts do not reach the rest of the system: the kernel
// takes what is mounted in it away with the last process in it. Entered once; false without root.
bool enterPrivateMountNamespace();

class BenchTmpfs {
public:
    // Mounts a tmpfs of `bytes` on a new folder "tmpfs" under `parent`.
    BenchTmpfs(const std::string& parent, std::int64_t bytes);
    ~BenchTmpfs();
    BenchTmpfs(const BenchTmpfs&) = delete;
    BenchTmpfs& operator=(const BenchTmpfs&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& path() const { return path_; }
    const std::string& error() const { return error_; }

private:
    std::string path_;
    std::string error_;
    bool madeFolder_ = false;
    bool mounted_ = false;
};

}  // namespace korvane::bench
