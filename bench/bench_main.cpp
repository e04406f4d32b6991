// SPDX-License-Identifier: GPL-3.0-or-later
// Measures the engine against the tools people would otherwise use, on the same disk:
//   passes  three random passes over one file, against GNU shred -n 3
//   zeros   one zero pass over one file, against dd from /dev/zero
//   refill  a random refill of the pattern buffer, against a loop over libc's random()
//   memory  the engine's peak memory for a small and a big file, which must not grow with the file
//   fill    the free-space fill of a size-limited tmpfs through the run driver, against dd (root)
//   files   a folder of small files through the run driver, against shred -u at the same passes
//           and srm -r, with the bytes the disk was given
//   calls   the system calls of one such folder under strace; the engine must not sleep
//   journal wrapping the jbd2 journal of loop-mounted ext4 images, per journal size (root)
//
//   korvane_bench [--only NAME,...] [--dir FOLDER] [--size BYTES[K|M|G]] [--runs N]
//                 [--fill-size BYTES] [--files N] [--file-size BYTES] [--file-passes N]
//                 [--srm-full-runs N]
//                 [--journal-sizes BYTES,...]

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "BenchEngine.h"
#include "BenchSupport.h"
#include "FillBench.h"
#include "FolderBench.h"
#include "JournalBench.h"
#include "SyscallBench.h"
#include "platform/UniqueFd.h"
#include "shred/ForkWriter.h"
#include "shred/PatternBuffer.h"
#include "shred/RunState.h"

namespace korvane::bench {
namespace {

std::optional<std::int64_t> parseSize(const std::string& text) {
    char* end = nullptr;
    const long long n = std::strtoll(text.c_str(), &end, 10);
    if (end == text.c_str() || n <= 0) return std::nullopt;
    std::int64_t unit = 1;
    const std::string suffix(end);
    if (suffix == "K" || suffix == "k")
        unit = 1024;
    else if (suffix == "M" || suffix == "m")
        unit = kMiB;
    else if (suffix == "G" || suffix == "g")
        unit = 1024 * kMiB;
    else if (!suffix.empty())
        return std::nullopt;
    return static_cast<std::int64_t>(n) * unit;
}

// A file of old data that is on the disk and no longer in the page cache, as a file the user
// kept for a while would be.
bool makeOldFile(const std::string& path, std::int64_t size) {
    ::unlink(path.c_str());
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd) return false;
    std::vector<unsigned char> block(static_cast<std::size_t>(kMiB), 0x11);
    for (std::int64_t done = 0; done < size;) {
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(size - done, kMiB));
        const ssize_t w = ::write(fd.get(), block.data(), n);
        if (w <= 0) return false;
        done += w;
    }
    if (::fsync(fd.get()) != 0) return false;
    ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_DONTNEED);
    return true;
}

// The engine overwriting one file with the given settings, progress shown as in a run.
// `ahead` false makes every pass's random bytes on the writing thread, as before they were made
// ahead.
void engineOverwrite(const std::string& path, std::int64_t numberOfWrites, std::int64_t pattern,
                     bool ahead = true) {
    BenchEngine b;
    b.set(SettingKey::NumberOfWrites, numberOfWrites);
    b.set(SettingKey::OverwritePattern, pattern);
    RunState runState(b.random);
    runState.mDeepPathSize = ForkWriter::forksSize(path);
    ForkWriter writer(b.engine, runState);
    writer.makePatternsAhead(ahead);
    writer.shredForks(path, true);
}

struct Comparison {
    double ours = 0;
    double theirs = 0;
    bool ok = true;
};

// Alternates which side goes first, so neither always meets a disk still busy with the other.
Comparison compare(const Options& o, const std::string& file, const std::function<void()>& ours,
                   const std::vector<std::string>& theirs) {
    std::vector<double> a, b;
    Comparison c;
    for (int i = 0; i < o.runs; ++i) {
        for (int side = 0; side < 2; ++side) {
            const bool oursNow = (side == 0) == (i % 2 == 0);
            if (!makeOldFile(file, o.size)) {
                c.ok = false;
                return c;
            }
            if (oursNow) {
                a.push_back(seconds(ours));
            } else {
                int rc = 0;
                b.push_back(seconds([&] { rc = run(theirs); }));
                if (rc != 0) c.ok = false;
            }
        }
    }
    ::unlink(file.c_str());
    c.ours = median(a);
    c.theirs = median(b);
    return c;
}

void printComparison(const char* what, const char* other, const Comparison& c, double target) {
    if (!c.ok) {
        std::printf("%-34s failed (could not make the file or run %s)\n", what, other);
        return;
    }
    const double ratio = c.ours / c.theirs;
    std::printf("%-34s korvane %7.3f s   %-12s %7.3f s   ratio %.2f (target <= %.2f) %s\n", what, c.ours,
                other, c.theirs, ratio, target, ratio <= target ? "ok" : "MISSED");
}

// Bytes of random pattern per second: the engine's refill against a loop over libc's random().
void benchRefill(const Options& o) {
    constexpr int kFills = 2000;  // 250 MiB of pattern per measurement
    ProcessRandom random;
    PatternBuffer buffer(random);
    std::vector<unsigned char> plain(kChunkSize);
    std::vector<double> ours, libc;
    for (int i = 0; i < o.runs; ++i) {
        ours.push_back(seconds([&] {
            // A fill's bytes are made when a write asks for them: ask for all of them.
            for (int f = 0; f < kFills; ++f) {
                buffer.setPattern(kPatternRandom);
                buffer.data();
            }
        }));
        libc.push_back(seconds([&] {
            for (int f = 0; f < kFills; ++f) {
                for (std::size_t w = 0; w < kChunkSize / 2; ++w) {
                    const auto v = static_cast<unsigned long>(::random());
                    plain[2 * w] = static_cast<unsigned char>(v);
                    plain[2 * w + 1] = static_cast<unsigned char>(v >> 8);
                }
            }
        }));
    }
    // Keep the work observable so that the loops are not optimised away.
    volatile unsigned char sink = static_cast<unsigned char>(buffer.data()[7] ^ plain[7]);
    (void)sink;
    const double bytes = static_cast<double>(kFills) * static_cast<double>(kChunkSize);
    const double oursMBs = bytes / median(ours) / 1e6;
    const double libcMBs = bytes / median(libc) / 1e6;
    std::printf("%-34s korvane %7.0f MB/s  libc random() %6.0f MB/s  ratio %.2f (target >= 1500 MB/s) %s\n",
                "random refill (131,072 bytes)", oursMBs, libcMBs, oursMBs / libcMBs,
                oursMBs >= 1500 ? "ok" : "MISSED");
}

// Peak resident memory of a fresh process that overwrites a file of the given size.
std::optional<long> peakMemoryKiB(const std::string& self, const std::string& file, std::int64_t size,
                                  const std::string& report) {
    if (!makeOldFile(file, size)) return std::nullopt;
    const int rc = run({self, "--memory-child", file}, report);
    ::unlink(file.c_str());
    if (rc != 0) return std::nullopt;
    std::FILE* f = std::fopen(report.c_str(), "r");
    if (!f) return std::nullopt;
    long kib = -1;
    if (std::fscanf(f, "%ld", &kib) != 1) kib = -1;
    std::fclose(f);
    ::unlink(report.c_str());
    return kib < 0 ? std::nullopt : std::optional<long>(kib);
}

long vmHWMKiB() {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::strtol(line + 6, nullptr, 10);
    std::fclose(f);
    return kib;
}

int memoryChild(const std::string& file) {
    engineOverwrite(file, 4, kPatternRandom);  // three random passes
    std::printf("%ld\n", vmHWMKiB());
    return 0;
}

const char* const kComparisons[] = {"passes", "zeros", "refill", "memory",
                                    "fill",   "files", "calls",  "journal"};

int usage() {
    std::fprintf(
        stderr,
        "usage: korvane_bench [--only NAME,...] [--dir FOLDER] [--size BYTES[K|M|G]] [--runs N]\n"
        "                     [--fill-size BYTES] [--files N] [--file-size BYTES] [--file-passes N]\n"
        "                     [--srm-full-runs N]\n"
        "                     [--journal-sizes BYTES,...]\n"
        "NAME: passes, zeros, refill, memory, fill, files, calls, journal (default: all)\n");
    return 2;
}

bool parseOnly(const std::string& text, Options& o) {
    std::string name;
    for (std::size_t at = 0; at <= text.size(); ++at) {
        if (at < text.size() && text[at] != ',') {
            name += text[at];
            continue;
        }
        if (std::find(std::begin(kComparisons), std::end(kComparisons), name) == std::end(kComparisons))
            return false;
        o.only.insert(name);
        name.clear();
    }
    return true;
}

void benchPasses(const Options& o, const std::string& file) {
    const Comparison random3 = compare(o, file, [&] { engineOverwrite(file, 4, korvane::kPatternRandom); },
                                       {"shred", "-n", "3", "-x", file});
    printComparison("3 random passes", "shred -n 3", random3, 0.8);
    // The disk's own speed: three zero passes of dd, each flushed, over the same file.
    const std::string dd = "dd if=/dev/zero of='" + file +
                           "' bs=128k count=" + std::to_string(o.size / 131072) +
                           " conv=notrunc,fdatasync status=none";
    const Comparison disk = compare(o, file, [&] { engineOverwrite(file, 4, korvane::kPatternRandom); },
                                    {"sh", "-c", dd + " && " + dd + " && " + dd});
    printComparison("3 random passes", "3 dd zeros", disk, 1.1);
    // The same passes with every random byte made on the writing thread, as before they were
    // made ahead: korvane is the passes made ahead, the other side the writing thread alone.
    std::vector<double> ahead, inline_;
    for (int i = 0; i < o.runs; ++i) {
        for (int side = 0; side < 2; ++side) {
            const bool aheadNow = (side == 0) == (i % 2 == 0);
            if (!makeOldFile(file, o.size)) return;
            (aheadNow ? ahead : inline_).push_back(seconds([&] {
                engineOverwrite(file, 4, korvane::kPatternRandom, aheadNow);
            }));
        }
    }
    ::unlink(file.c_str());
    printComparison("3 random passes, made ahead", "made inline",
                    Comparison{median(ahead), median(inline_), true}, 1.0);
}

void benchZeros(const Options& o, const std::string& file) {
    const std::string count = "count=" + std::to_string(o.size / 131072);
    const Comparison zero1 =
        compare(o, file, [&] { engineOverwrite(file, 2, korvane::kPatternZeros); },
                {"dd", "if=/dev/zero", "of=" + file, "bs=128k", count, "conv=notrunc,fdatasync"});
    printComparison("1 zero pass", "dd", zero1, 1.1);
}

void benchMemory(const std::string& work, const std::string& file) {
    const std::string me = selfPath();
    const auto small = peakMemoryKiB(me, file, 64 * kMiB, work + "/report");
    const auto big = peakMemoryKiB(me, file, 1024 * kMiB, work + "/report");
    if (small && big) {
        std::printf("%-34s 64 MiB file %ld KiB, 1 GiB file %ld KiB (must not grow with the file) %s\n",
                    "peak memory (VmHWM, 3 random passes)", *small, *big,
                    *big <= *small + 1024 ? "ok" : "MISSED");
    } else {
        std::printf("peak memory: measurement failed\n");
    }
}

}  // namespace
}  // namespace korvane::bench

int main(int argc, char** argv) {
    using namespace korvane::bench;
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--memory-child" && hasValue) return memoryChild(argv[i + 1]);
        if (arg == "--shred-folder-child" && hasValue) return shredFolderChild(argv[i + 1]);
        if (arg == "--only" && hasValue) {
            if (!parseOnly(argv[++i], o)) return usage();
        } else if (arg == "--dir" && hasValue) {
            o.dir = argv[++i];
        } else if (arg == "--size" && hasValue) {
            const auto s = parseSize(argv[++i]);
            if (!s || *s % 131072 != 0) {
                std::fprintf(stderr, "--size must be a positive multiple of 128K\n");
                return 2;
            }
            o.size = *s;
        } else if (arg == "--runs" && hasValue) {
            o.runs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--fill-size" && hasValue) {
            const auto s = parseSize(argv[++i]);
            if (!s || *s < 16 * kMiB) {
                std::fprintf(stderr, "--fill-size must be at least 16M\n");
                return 2;
            }
            o.fillSize = *s;
        } else if (arg == "--file-passes" && hasValue) {
            o.filePasses = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--files" && hasValue) {
            o.files = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--file-size" && hasValue) {
            const auto s = parseSize(argv[++i]);
            if (!s) return usage();
            o.fileBytes = *s;
        } else if (arg == "--journal-sizes" && hasValue) {
            o.journalSizes.clear();
            std::stringstream list(argv[++i]);
            for (std::string item; std::getline(list, item, ',');) {
                const auto s = parseSize(item);
                if (!s || *s < kMiB || *s % kMiB != 0) {
                    std::fprintf(stderr, "--journal-sizes takes whole MiB, for example 128M,1G\n");
                    return 2;
                }
                o.journalSizes.push_back(*s);
            }
        } else if (arg == "--srm-full-runs" && hasValue) {
            o.srmFullRuns = std::max(0, std::atoi(argv[++i]));
        } else {
            return usage();
        }
    }

    std::string tmpl = o.dir + "/korvane-bench-XXXXXX";
    if (!::mkdtemp(tmpl.data())) {
        std::perror(("cannot make a folder under " + o.dir).c_str());
        return 1;
    }
    const std::string work = tmpl;
    const std::string file = work + "/target.bin";
    std::printf("folder %s, file %lld MiB, median of %d runs, load average %s\n", work.c_str(),
                static_cast<long long>(o.size / kMiB), o.runs, loadAverage().c_str());
    std::fflush(stdout);

    const std::pair<const char*, std::function<void()>> comparisons[] = {
        {"passes", [&] { benchPasses(o, file); }},  {"zeros", [&] { benchZeros(o, file); }},
        {"refill", [&] { benchRefill(o); }},        {"memory", [&] { benchMemory(work, file); }},
        {"fill", [&] { benchFill(o, work); }},      {"files", [&] { benchFolder(o, work); }},
        {"calls", [&] { benchSyscalls(o, work); }}, {"journal", [&] { benchJournal(o, work); }},
    };
    for (const auto& [name, body] : comparisons) {
        if (!o.wants(name)) continue;
        body();
        std::fflush(stdout);
    }

    std::printf("load average at the end %s\n", loadAverage().c_str());
    ::rmdir(work.c_str());
    return 0;
}
