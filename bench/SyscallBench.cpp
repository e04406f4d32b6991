// SPDX-License-Identifier: GPL-3.0-or-later
#include "SyscallBench.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "FolderBench.h"

namespace korvane::bench {
namespace {

// One syscall's row from the strace summary: its calls column and its seconds column, which the -w
// flag turns into wall time spent in the call.
struct Count {
    long calls = 0;
    double seconds = 0;  // wall time inside the call (strace -w)
};
using Counts = std::map<std::string, Count>;

// The table strace -c writes: "% time  seconds  usecs/call  calls  [errors]  syscall".
Counts readSummary(const std::string& report) {
    // Only rows with at least five fields and a number in the first field are kept, so the header
    // and the dashed rule are skipped, while the closing "total" row is kept under the name
    // "total". A report that cannot be opened gives an empty map.
    Counts counts;
    std::ifstream in(report);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::vector<std::string> f;
        for (std::string w; fields >> w;) f.push_back(w);
        if (f.size() < 5 || f[0].find_first_not_of("0123456789.") != std::string::npos) continue;
        // The name is taken from the last field, so rows with or without the errors column both
        // parse; calls is always the fourth field and seconds the second.
        counts[f.back()] = Count{std::atol(f[3].c_str()), std::atof(f[1].c_str())};
    }
    return counts;
}

// One tool under test; counts and ok are filled in after its traced run.
struct Traced {
    std::string label;
    std::vector<std::string> command;  // the folder is added at the end
    Counts counts;
    bool ok = false;
};

// Names the trace never saw are skipped, so a row whose calls a tool never made sums to 0 calls
// and 0 seconds.
Count sum(const Counts& c, std::initializer_list<const char*> names) {
    Count n;
    for (const char* name : names) {
        const auto it = c.find(name);
        if (it == c.end()) continue;
        n.calls += it->second.calls;
        n.seconds += it->second.seconds;
    }
    return n;
}

}  // namespace

// Exits 0 when engineShredFolder reports success and 1 otherwise, which the caller then checks
// against the folder still being there.
int shredFolderChild(const std::string& folder) { return engineShredFolder(folder) ? 0 : 1; }

void benchSyscalls(const Options& o, const std::string& work) {
    if (!onPath("strace")) {
        std::printf("system calls: skipped, strace not found\n");
        return;
    }
    const std::string folder = work + "/traced";
    const std::string report = work + "/strace.txt";
    std::vector<Traced> traced;
    // The engine is traced as this same executable run again with --shred-folder-child, so strace
    // sees only the shredding and none of the benchmark around it.
    traced.push_back({"korvane", {selfPath(), "--shred-folder-child"}, {}, false});
    traced.push_back({"shred -u", {"find", "-type", "f", "-exec", "shred", "-u", "{}", "+"}, {}, false});
    if (onPath("srm")) traced.push_back({"srm -r -l", {"srm", "-r", "-l"}, {}, false});

    for (Traced& t : traced) {
        // Each tool gets a newly made folder, because the tool before it shredded the last one.
        if (!makeOldFolder(folder, o.files, o.fileBytes)) {
            std::printf("system calls: could not make the folder of files under %s\n", work.c_str());
            return;
        }
        // -f follows child processes, so the shred processes that find starts are counted too; -o
        // sends the summary to the report file.
        std::vector<std::string> args{"strace", "-f", "-c", "-w", "-o", report};
        // For find, the folder is inserted at index 7, just after the word "find": the six strace
        // arguments and "find" come before it.
        args.insert(args.end(), t.command.begin(), t.command.end());
        // find wants the folder before its tests.
        if (t.command.front() == "find")
            args.insert(args.begin() + 7, folder);
        else
            args.push_back(folder);
        const int rc = run(args);
        // The report is read before it is unlinked, so each tool's counts come only from its own
        // run.
        t.counts = readSummary(report);
        ::unlink(report.c_str());
        ::rmdir(folder.c_str());  // shred -u leaves the empty folder
        // A run counts only if it exited 0, the folder no longer exists and strace wrote a summary
        // that could be parsed.
        t.ok = rc == 0 && ::access(folder.c_str(), F_OK) != 0 && !t.counts.empty();
        // Removes whatever a failed tool left behind, so that it does not stay in the work folder.
        if (!t.ok) run({"rm", "-rf", folder});
    }

    std::printf("system calls for %d files of %lld bytes (strace -f -c -w, one run each)\n", o.files,
                static_cast<long long>(o.fileBytes));
    struct Row {
        const char* label;
        std::initializer_list<const char*> names;
    };
    // Each row adds up several syscall names that do the same work; "total" picks up strace's own
    // summary row.
    const Row rows[] = {
        {"nanosleep, clock_nanosleep", {"nanosleep", "clock_nanosleep"}},
        {"fdatasync", {"fdatasync"}},
        {"fsync", {"fsync"}},
        {"sync", {"sync", "syncfs"}},
        {"sync_file_range", {"sync_file_range"}},
        {"fadvise64", {"fadvise64"}},
        {"pwrite64, write", {"pwrite64", "write"}},
        {"rename*", {"rename", "renameat", "renameat2"}},
        {"unlink*, rmdir", {"unlink", "unlinkat", "rmdir"}},
        {"open*", {"open", "openat"}},
        {"*stat*", {"stat", "lstat", "fstat", "newfstatat", "statx"}},
        {"all calls", {"total"}},
    };
    std::printf("  %-28s", "calls (a file), wall seconds");
    for (const Traced& t : traced) std::printf(" %26s", t.label.c_str());
    std::printf("\n");
    for (const Row& row : rows) {
        std::printf("  %-28s", row.label);
        for (const Traced& t : traced) {
            const Count n = sum(t.counts, row.names);
            char cell[64];
            // The cell shows calls, calls per file and seconds; for example 2000 calls over 1000
            // files taking 0.15 s prints "2000 (2.00) 0.15 s".
            std::snprintf(cell, sizeof cell, "%ld (%.2f) %.2f s", n.calls,
                          static_cast<double>(n.calls) / o.files, n.seconds);
            std::printf(" %26s", t.ok ? cell : "failed");
        }
        std::printf("\n");
    }
    // traced[0] is always the engine. Any nanosleep or clock_nanosleep call it makes is reported
    // as MISSED.
    if (traced[0].ok) {
        const long sleeps = sum(traced[0].counts, {"nanosleep", "clock_nanosleep"}).calls;
        if (sleeps == 0)
            std::printf("  %-28s none: ok\n", "korvane sleep calls");
        else
            std::printf("  %-28s %ld: MISSED\n", "korvane sleep calls", sleeps);
    } else {
        // Without a good engine run there are no counts to check for sleeps.
        std::printf("  korvane under strace failed\n");
    }
}

}  // namespace korvane::bench
