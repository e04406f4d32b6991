// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What every comparison of the benchmark shares: its options, timing and medians, and running
// the other tools.

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace korvane::bench {

inline constexpr std::int64_t kMiB = 1024 * 1024;

struct Options {
    std::string dir = "/var/tmp";
    std::int64_t size = 512 * kMiB;  // file of the pass comparisons
    int runs = 5;
    std::int64_t fillSize = 1024 * kMiB;  // the tmpfs whose free space is filled
    int files = 2000;                     // the folder of small files
    std::int64_t fileBytes = 4096;
    int filePasses = 3;   // passes of each side in the folder comparison
    int srmFullRuns = 1;  // srm's 38 passes take minutes a run
    // mke2fs's default journal of a 4-32 GiB ext4 (128 MiB; of a 100 GiB one before
    // e2fsprogs 1.47), of a 100 GiB one since (512 MiB), and its largest (1 GiB).
    std::vector<std::int64_t> journalSizes = {128 * kMiB, 512 * kMiB, 1024 * kMiB};
    std::set<std::string> only;  // empty: every comparison

    bool wants(const std::string& name) const { return only.empty() || only.count(name) != 0; }
};

double seconds(const std::function<void()>& fn);
double median(std::vector<double> v);

// Runs a program (looked up on the path) with standard output sent to outputTo and standard
// error thrown away; its exit status, or -1 when it could not be started or did not exit.
int run(const std::vector<std::string>& args, const std::string& outputTo = "/dev/null");
// Whether a program of that name is on the path.
bool onPath(const std::string& program);

// "/proc/loadavg"'s first three figures, to say how busy the machine was.
std::string loadAverage();
// This program's own path, for the children it starts of itself.
std::string selfPath();

}  // namespace korvane::bench
