// SPDX-License-Identifier: GPL-3.0-or-later
#include "JournalBench.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "BenchTmpfs.h"
#include "shred/journal/JournalWrapper.h"
#include "volumes/JournalFacts.h"

namespace korvane::bench {
namespace {

// jbd2's statistics since the mount: transactions, and logged blocks per transaction (rounded
// down by the kernel); their product is within one block per transaction of the truth.
struct Jbd2Stats {
    // Read from the first line of jbd2's info file.
    std::int64_t transactions = 0;
    // Read from the line that names logged blocks per transaction.
    std::int64_t loggedPerTransaction = 0;
};

// The /sys/dev/block entry for the mount's device is a link whose last component is the device's
// name, which the jbd2 folder under /proc/fs/jbd2 is named after; empty when stat or readlink
// fails.
std::optional<std::string> jbd2InfoPath(const std::string& mountPoint) {
    struct stat st {};
    if (::stat(mountPoint.c_str(), &st) != 0) return std::nullopt;
    const std::string link =
        "/sys/dev/block/" + std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
    char target[4096];
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) return std::nullopt;
    std::string name(target, static_cast<std::size_t>(n));
    name = name.substr(name.rfind('/') + 1);
    return "/proc/fs/jbd2/" + name + "-8/info";
}

// atoll reads only a line's leading number, which is where each figure stands; a missing file
// leaves both at 0.
Jbd2Stats readStats(const std::string& infoPath) {
    std::ifstream in(infoPath);
    Jbd2Stats s;
    std::string line;
    if (std::getline(in, line)) s.transactions = std::atoll(line.c_str());
    while (std::getline(in, line)) {
        if (line.find("logged blocks per transaction") != std::string::npos)
            s.loggedPerTransaction = std::atoll(line.c_str());
    }
    return s;
}

struct Run {
    double seconds = 0;
    std::int64_t counted = 0;
    // counted is what wrapJournal reported committing.
    std::int64_t logged = 0;  // jbd2's own count, a lower bound
    bool wrapped = false;
};

void benchOneSize(const Options& o, const std::string& work, std::int64_t journalBytes) {
    const std::string image = work + "/journal.img";
    const std::string mountPoint = work + "/journal";
    // At least four times the journal and never below 512 MiB: a 128 MiB journal gets 512 MiB, a 1
    // GiB one 4 GiB.
    const std::int64_t imageBytes = std::max<std::int64_t>(4 * journalBytes, 512 * kMiB);
    const std::string label = "journal " + std::to_string(journalBytes / kMiB) + " MiB";
    ::unlink(image.c_str());
    ::mkdir(mountPoint.c_str(), 0700);
    // Each step runs only if the one before succeeded; lazy initialisation spares mkfs.ext4
    // writing the inode tables and journal up front.
    const bool made =
        run({"truncate", "-s", std::to_string(imageBytes), image}) == 0 &&
        run({"mkfs.ext4", "-q", "-F", "-b", "4096", "-J", "size=" + std::to_string(journalBytes / kMiB), "-E",
             "lazy_itable_init=1,lazy_journal_init=1", image}) == 0 &&
        run({"mount", "-o", "loop", image, mountPoint}) == 0;
    const auto facts = made ? journalOf(mountPoint) : Result<JournalFacts>(Error{0, "no image"});
    const auto info = jbd2InfoPath(mountPoint);
    // Needs jbd2 facts for the mount and a stats path; otherwise only the failure line is printed,
    // and the cleanup still runs.
    if (!facts || !facts.value().jbd2 || !info) {
        std::printf("%-34s could not make, mount or measure the image\n", label.c_str());
    } else {
        std::vector<Run> runs;
        for (int i = 0; i < o.runs; ++i) {
            // Read just before the wrap, so the difference covers this run alone.
            const Jbd2Stats before = readStats(*info);
            WrapRequest request;
            request.folder = mountPoint;
            request.device = facts.value().device;
            request.targetBlocks = facts.value().blocks;
            Run r;
            WrapResult result;
            r.seconds = seconds([&] { result = wrapJournal(request); });
            const Jbd2Stats after = readStats(*info);
            r.wrapped = result.outcome == WrapOutcome::Wrapped;
            r.counted = result.committedBlocks;
            r.logged = after.transactions * after.loggedPerTransaction -
                       before.transactions * (before.loggedPerTransaction + 1);
            runs.push_back(r);
        }
        std::vector<double> secs, countedRate, loggedRate;
        bool allWrapped = true;
        for (const Run& r : runs) {
            secs.push_back(r.seconds);
            // Rates are per run, in blocks a second, so the median rate is not the median block
            // count over the median time.
            countedRate.push_back(static_cast<double>(r.counted) / r.seconds);
            loggedRate.push_back(static_cast<double>(r.logged) / r.seconds);
            allWrapped = allWrapped && r.wrapped;
        }
        std::printf(
            "%-34s %lld blocks: %7.3f s (%.3f-%.3f), %8.0f blocks/s counted, %8.0f blocks/s logged by "
            "jbd2%s\n",
            label.c_str(), static_cast<long long>(facts.value().blocks), median(secs),
            *std::min_element(secs.begin(), secs.end()), *std::max_element(secs.begin(), secs.end()),
            median(countedRate), median(loggedRate), allWrapped ? "" : " (a run did not wrap: MISSED)");
    }
    // Runs whether or not the image was made; -d also releases the loop device.
    run({"umount", "-d", mountPoint});
    ::rmdir(mountPoint.c_str());
    ::unlink(image.c_str());
}

// xfs's log on a 1 GiB image: 64 MiB, the least mkfs.xfs gives any file system now, and a
// larger one. The wrap stops once the log's head has gone round, as the kernel shows it.
void benchXfsLog(const Options& o, const std::string& work, std::int64_t logBytes) {
    const std::string image = work + "/xfslog.img";
    const std::string mountPoint = work + "/xfslog";
    const std::string label = "xfs log " + std::to_string(logBytes / kMiB) + " MiB";
    ::unlink(image.c_str());
    ::mkdir(mountPoint.c_str(), 0700);
    // Four times the log but at least 1 GiB, so both 64 MiB and 256 MiB logs get 1 GiB images.
    const bool made =
        run({"truncate", "-s", std::to_string(std::max<std::int64_t>(4 * logBytes, 1024 * kMiB)), image}) ==
            0 &&
        run({"mkfs.xfs", "-q", "-f", "-l", "size=" + std::to_string(logBytes / kMiB) + "m", image}) == 0 &&
        run({"mount", "-o", "loop", image, mountPoint}) == 0;
    const auto facts = made ? journalOf(mountPoint) : Result<JournalFacts>(Error{0, "no image"});
    // A log of zero blocks gives nothing to wrap and would make every rate zero.
    if (!facts || !facts.value().xfsLog || facts.value().blocks == 0) {
        std::printf("%-34s could not make, mount or measure the image\n", label.c_str());
    } else {
        std::vector<double> secs, rates;
        bool allWrapped = true;
        for (int i = 0; i < o.runs; ++i) {
            // The request is built afresh from the same facts for each run.
            const WrapRequest request = wrapRequestFor(facts.value(), mountPoint);
            WrapResult result;
            const double s = seconds([&] { result = wrapJournal(request); });
            secs.push_back(s);
            // committedBlocks is counted in 512-byte units here, so the product is bytes before it
            // becomes MiB a second.
            rates.push_back(static_cast<double>(result.committedBlocks) * 512 / s / kMiB);
            allWrapped = allWrapped && result.outcome == WrapOutcome::Wrapped;
        }
        std::printf("%-34s %7.3f s (%.3f-%.3f), %6.1f MiB/s through the log%s\n", label.c_str(), median(secs),
                    *std::min_element(secs.begin(), secs.end()), *std::max_element(secs.begin(), secs.end()),
                    median(rates), allWrapped ? "" : " (a run did not wrap: MISSED)");
    }
    run({"umount", "-d", mountPoint});
    ::rmdir(mountPoint.c_str());
    ::unlink(image.c_str());
}

}  // namespace

void benchJournal(const Options& o, const std::string& work) {
    // The private namespace makes the loop mounts go with the process even if it dies mid-run.
    if (::geteuid() != 0 || !enterPrivateMountNamespace()) {
        std::printf("journal: skipped (needs root to mount the images)\n");
        return;
    }
    for (const std::int64_t size : o.journalSizes) benchOneSize(o, work, size);
    // mkfs.xfs is looked for in these two folders only, not on PATH.
    if (::access("/sbin/mkfs.xfs", X_OK) != 0 && ::access("/usr/sbin/mkfs.xfs", X_OK) != 0) {
        std::printf("xfs log: skipped (no mkfs.xfs)\n");
        return;
    }
    for (const std::int64_t size : {64 * kMiB, 256 * kMiB}) benchXfsLog(o, work, size);
}

}  // namespace korvane::bench
