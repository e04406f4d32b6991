// SPDX-License-Identifier: GPL-3.0-or-later
#include "FillBench.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "BenchEngine.h"
#include "BenchTmpfs.h"
#include "shred/PatternBuffer.h"
#include "volumes/FreeBytes.h"

namespace korvane::bench {
namespace {

struct Fill {
    double seconds = 0;
    std::int64_t bytes = 0;  // how much of the volume the fill took
    bool ok = false;
};

std::int64_t allocatedBytes(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    return static_cast<std::int64_t>(st.st_blocks) * 512;
}

// One pass of zeros over the volume's free space, as the volume menu would start it.
Fill engineFill(const std::string& volume, std::int64_t emptyFree) {
    BenchEngine b;
    b.volumes.freespacePath = volume;
    b.set(SettingKey::NumberOfWrites, 2);
    b.set(SettingKey::OverwritePattern, kPatternZeros);
    Fill fill;
    // A fill file is logged when it is written and deleted only later, in the clean-up: its
    // size at that moment is what the fill wrote.
    const std::string written = "File shredded successfully: ";
    ObserverRegistration watch(
        b.notifications, b.notifications.addObserver(kLoggerLogNotification, [&](const Notification& n) {
            const std::string line = n.object.value_or("");
            if (line.compare(0, written.size(), written) == 0)
                fill.bytes += allocatedBytes(line.substr(written.size()));
        }));
    std::vector<std::string> list{volume};
    fill.seconds = seconds([&] { b.engine.shredDroppedFile(list); });
    struct stat st {};
    fill.ok = list.empty() && ::lstat((volume + "/Korvane X FreeSpace").c_str(), &st) != 0 &&
              freeBytesAt(volume) == emptyFree;
    return fill;
}

// dd until the volume is full (it ends on ENOSPC with status 1), then the file is deleted.
Fill ddFill(const std::string& volume, std::int64_t emptyFree) {
    const std::string file = volume + "/fill";
    Fill fill;
    int rc = 0;
    fill.seconds = seconds([&] {
        rc = run({"dd", "if=/dev/zero", "of=" + file, "bs=1M"});
        fill.bytes = allocatedBytes(file);
        ::unlink(file.c_str());
    });
    fill.ok = (rc == 0 || rc == 1) && freeBytesAt(volume) == emptyFree;
    return fill;
}

}  // namespace

void benchFill(const Options& o, const std::string& work) {
    const char* what = "free-space fill, tmpfs (1 zero pass)";
    BenchTmpfs tmpfs(work, o.fillSize);
    if (!tmpfs.mounted()) {
        std::printf("%-34s skipped: no tmpfs (%s)\n", what, tmpfs.error().c_str());
        return;
    }
    const std::string& volume = tmpfs.path();
    const std::int64_t emptyFree = freeBytesAt(volume);
    std::vector<double> ours, theirs;
    std::int64_t oursBytes = 0, theirsBytes = 0;
    bool ok = true;
    for (int i = 0; i < o.runs && ok; ++i) {
        for (int side = 0; side < 2 && ok; ++side) {
            const bool oursNow = (side == 0) == (i % 2 == 0);
            const Fill f = oursNow ? engineFill(volume, emptyFree) : ddFill(volume, emptyFree);
            (oursNow ? ours : theirs).push_back(f.seconds);
            (oursNow ? oursBytes : theirsBytes) = f.bytes;
            // A fill that stopped short of the volume's end would look fast for the wrong reason.
            ok = f.ok && f.bytes >= emptyFree - 2 * kMiB;
        }
    }
    if (!ok) {
        std::printf("%-34s failed (a fill did not reach the volume's end or left something behind)\n", what);
        return;
    }
    const double ratio = median(ours) / median(theirs);
    std::printf("%-34s korvane %7.3f s   dd bs=1M     %7.3f s   ratio %.2f (target <= 1.10) %s\n", what,
                median(ours), median(theirs), ratio, ratio <= 1.1 ? "ok" : "MISSED");
    const auto [oursLow, oursHigh] = std::minmax_element(ours.begin(), ours.end());
    const auto [theirsLow, theirsHigh] = std::minmax_element(theirs.begin(), theirs.end());
    std::printf(
        "%-34s %lld MiB tmpfs; korvane filled %lld MiB (%.3f-%.3f s), dd %lld MiB (%.3f-%.3f s); both then "
        "deleted\n",
        "", static_cast<long long>(o.fillSize / kMiB), static_cast<long long>(oursBytes / kMiB), *oursLow,
        *oursHigh, static_cast<long long>(theirsBytes / kMiB), *theirsLow, *theirsHigh);
}

}  // namespace korvane::bench
