// SPDX-License-Identifier: GPL-3.0-or-later
#include "FolderBench.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "BenchEngine.h"
#include "platform/UniqueFd.h"

namespace korvane::bench {
namespace {

// Zero-padded so that names sort in creation order, e.g. 42 gives "file-00042"; makeOldFolder
// writes, syncs and drops from the cache the same names.
std::string fileName(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "file-%05d", i);
    return name;
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// A holding folder the engine left beside the item would mean the run did not finish.
bool holdingFolderLeftIn(const std::string& parent) {
    // A parent that cannot be opened counts as having no holding folder in it.
    DIR* d = ::opendir(parent.c_str());
    if (!d) return false;
    bool found = false;
    while (const dirent* e = ::readdir(d))
        if (std::string(e->d_name).rfind("Korvane X Items (", 0) == 0) found = true;
    ::closedir(d);
    return found;
}

// One side of the comparison: runs is how many rounds it takes part in, times its seconds per run,
// and ok turns false at its first run that leaves the folder behind, after which it is not run
// again.
struct Tool {
    std::string label;
    std::function<bool(const std::string&)> shred;  // true when the folder is gone
    int runs = 0;
    std::vector<double> times;
    bool ok = true;
    std::vector<double> written = {};  // MiB the device was given, per run
};

// Sectors (of 512 bytes) the block device holding `path` has written since it appeared, from
// its /sys statistics; -1 where there are none to read (a file system without a block device).
long long sectorsWritten(const std::string& path) {
    // st_dev is the device of the file system holding path, so its major and minor numbers name
    // that device's /sys entry.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return -1;
    const std::string stat = "/sys/dev/block/" + std::to_string(major(st.st_dev)) + ":" +
                             std::to_string(minor(st.st_dev)) + "/stat";
    std::FILE* f = std::fopen(stat.c_str(), "re");
    if (!f) return -1;
    long long fields[7] = {};
    const int got = std::fscanf(f, "%lld %lld %lld %lld %lld %lld %lld", &fields[0], &fields[1], &fields[2],
                                &fields[3], &fields[4], &fields[5], &fields[6]);
    std::fclose(f);
    // The seventh figure of a block device's stat line is its sectors written.
    return got == 7 ? fields[6] : -1;
}

}  // namespace

bool makeOldFolder(const std::string& folder, int count, std::int64_t bytes) {
    // mkdir fails on a folder that already exists, so the previous run's folder must be gone
    // before this one; benchFolder removes it with rm -rf when a tool failed to.
    if (::mkdir(folder.c_str(), 0700) != 0) return false;
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return false;
    const std::vector<unsigned char> data(static_cast<std::size_t>(bytes), 0x11);
    for (int i = 0; i < count; ++i) {
        UniqueFd fd(::openat(dir.get(), fileName(i).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!fd || ::write(fd.get(), data.data(), data.size()) != static_cast<ssize_t>(data.size()))
            return false;
    }
    // One sync for the whole folder, then every file out of the cache.
    if (::syncfs(dir.get()) != 0) return false;
    for (int i = 0; i < count; ++i) {
        UniqueFd fd(::openat(dir.get(), fileName(i).c_str(), O_RDONLY | O_CLOEXEC));
        if (fd) ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_DONTNEED);
    }
    return true;
}

bool engineShredFolder(const std::string& folder, int passes) {
    BenchEngine b;
    b.set(SettingKey::ConfirmFiles, 0);
    b.set(SettingKey::ConfirmFolders, 0);
    if (passes > 0) {
        // The number of writes is one more than the passes, as in the fill comparison where one
        // pass is 2; passes 3 gives 4.
        b.set(SettingKey::NumberOfWrites, passes + 1);
        b.set(SettingKey::OverwritePattern, 2);
    }
    std::vector<std::string> list{folder};
    b.engine.shredDroppedFile(list);
    const auto slash = folder.rfind('/');
    // "work/folder" gives "work"; a name with no slash gives the current folder.
    const std::string parent = slash == std::string::npos ? "." : folder.substr(0, slash);
    return list.empty() && !exists(folder) && !holdingFolderLeftIn(parent);
}

void benchFolder(const Options& o, const std::string& work) {
    const std::string folder = work + "/folder";
    // Takes args by value so each call appends its own folder; success needs exit status 0 and the
    // folder gone.
    const auto runTool = [](std::vector<std::string> args, const std::string& f) {
        args.push_back(f);
        return run(args) == 0 && !exists(f);
    };
    std::vector<Tool> tools;
    const std::string passes = std::to_string(o.filePasses);
    // tools[0] must stay korvane's entry: the report compares every other tool's time and device
    // bytes with it.
    tools.push_back({"korvane (" + passes + " random passes)",
                     [&o](const std::string& f) { return engineShredFolder(f, o.filePasses); },
                     o.runs,
                     {},
                     true});
    tools.push_back(
        {"shred -u -n" + passes,
         [&passes](const std::string& f) {
             // shred -u removes only the files, so the folder itself is removed afterwards; rmdir
             // fails, and the run counts as failed, if anything is left in it.
             const int rc = run({"find", f, "-type", "f", "-exec", "shred", "-u", "-n", passes, "{}", "+"});
             return rc == 0 && ::rmdir(f.c_str()) == 0;
         },
         o.runs,
         {},
         true});
    const bool srm = onPath("srm");
    if (srm) {
        tools.push_back({"srm -r -ll (1 random pass)",
                         [&](const std::string& f) {
                             return runTool({"srm", "-r", "-l", "-l"}, f);
                         },
                         o.runs,
                         {},
                         true});
        tools.push_back({"srm -r -l (2 passes: 0xff, random)",
                         [&](const std::string& f) {
                             return runTool({"srm", "-r", "-l"}, f);
                         },
                         o.runs,
                         {},
                         true});
        tools.push_back({"srm -r (38 passes, Gutmann)",
                         [&](const std::string& f) {
                             return runTool({"srm", "-r"}, f);
                         },
                         o.srmFullRuns,
                         {},
                         true});
    }

    std::printf(
        "%d files of %lld bytes in one folder, dropped as one item; median of the runs shown; load %s\n",
        o.files, static_cast<long long>(o.fileBytes), loadAverage().c_str());
    if (sectorsWritten(work) < 0)
        std::printf("  (%s has no block device statistics: no device bytes written)\n", work.c_str());
    std::fflush(stdout);
    int rounds = 0;
    // Rounds run up to the largest count of runs; a tool with fewer, such as srm's 38 passes, sits
    // out the later rounds.
    for (const Tool& t : tools) rounds = std::max(rounds, t.runs);
    for (int r = 0; r < rounds; ++r) {
        // Each round starts with another tool, so that none always meets a disk still busy
        // with the one before.
        for (std::size_t k = 0; k < tools.size(); ++k) {
            // Round r starts at tool r modulo the count: with three tools, round 1 runs tools 1,
            // 2, 0.
            Tool& t = tools[(k + static_cast<std::size_t>(r)) % tools.size()];
            if (r >= t.runs || !t.ok) continue;
            // Each run gets a fresh folder of old files, so every tool starts from the same state.
            if (!makeOldFolder(folder, o.files, o.fileBytes)) {
                std::printf("could not make the folder of files under %s\n", work.c_str());
                return;
            }
            bool gone = false;
            const long long before = sectorsWritten(work);
            t.times.push_back(seconds([&] {
                gone = t.shred(folder);
                // What the tool left in the page cache is the tool's writing too.
                const UniqueFd w(::open(work.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
                // The sync is inside the timing, so a tool that leaves writes in the page cache
                // pays for them.
                if (w) ::syncfs(w.get());
            }));
            const long long after = sectorsWritten(work);
            // Skipped when the statistics are missing (-1) or the counter went backwards.
            if (before >= 0 && after >= before)
                t.written.push_back(static_cast<double>(after - before) * 512 / static_cast<double>(kMiB));
            if (!gone) {
                t.ok = false;
                // Clears what the tool left so the next run's mkdir in makeOldFolder can succeed.
                run({"rm", "-rf", folder});
            }
        }
    }

    // Median of korvane's times, the numerator of each "korvane / this" ratio below.
    const double ours = median(tools[0].times);
    for (const Tool& t : tools) {
        if (!t.ok) {
            std::printf("  %-38s failed (the folder was not removed)\n", t.label.c_str());
            continue;
        }
        if (t.times.empty()) {
            std::printf("  %-38s not run\n", t.label.c_str());
            continue;
        }
        const double s = median(t.times);
        const auto [low, high] = std::minmax_element(t.times.begin(), t.times.end());
        // The per-file figure divides the median by the file count: 4.00 s over 2000 files gives
        // 2.00 ms.
        std::printf("  %-38s %8.2f s  %6.2f ms a file  (%d run%s, %.2f-%.2f s)", t.label.c_str(), s,
                    s * 1000 / o.files, static_cast<int>(t.times.size()), t.times.size() == 1 ? "" : "s",
                    *low, *high);
        if (&t != &tools[0] && tools[0].ok && !tools[0].times.empty())
            std::printf("  korvane / this %.2f", ours / s);
        if (!t.written.empty()) {
            std::printf("\n  %-38s device written %.1f MiB (median)", "", median(t.written));
            // The median is checked to be above zero so that the ratio never divides by zero.
            if (&t != &tools[0] && !tools[0].written.empty() && median(t.written) > 0)
                std::printf("  korvane / this %.2f", median(tools[0].written) / median(t.written));
        }
        // Every run in order: a disk shared with other work has slow spells that hit whichever
        // tool runs then.
        std::printf("\n  %-38s", "");
        for (const double each : t.times) std::printf(" %.2f", each);
        std::printf("\n");
    }
    // srm's lines are absent without it, so the skip is reported instead.
    if (!srm)
        std::printf(
            "  %-38s skipped: srm not found (package secure-delete: scripts/install-deps.sh secure-delete)\n",
            "srm -r");
}

}  // namespace korvane::bench
