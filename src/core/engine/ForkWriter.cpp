#include "engine/ForkWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <string_view>
#include <vector>

#include "engine/OverwritePlan.h"
#include "engine/Progress.h"
#include "platform/PathAt.h"
#include "platform/Paths.h"

namespace korvane {

namespace {

constexpr std::int64_t kChunk = static_cast<std::int64_t>(kChunkSize);
// After a refused write the fork goes on in small pieces, so that a nearly full volume is
// filled to its last free block and a bad spot costs little.
constexpr std::size_t kFallbackChunk = 2048;
// Chunks are written in groups, pass by pass, with one flush between the passes of the group:
// every pass still reaches the disk before the next pass over the same bytes, without a cache
// flush per 128 KiB (which costs milliseconds each on real disks).
constexpr std::int64_t kGroupBytes = 16 * 1024 * 1024;

constexpr std::string_view kFreeSpaceName = "Korvane X FreeSpace";
constexpr std::string_view kFreeSpaceCompanionName = "._Korvane X FreeSpace";

bool endsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

std::string lastComponent(const std::string& path) {
    std::string_view p = path;
    while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
    const auto slash = p.rfind('/');
    return std::string(slash == std::string_view::npos ? p : p.substr(slash + 1));
}

std::string parentFolder(const std::string& path) {
    std::string_view p = path;
    while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
    const auto slash = p.rfind('/');
    if (slash == std::string_view::npos) return ".";
    if (slash == 0) return "/";
    return std::string(p.substr(0, slash));
}

// The whole allocation of the file, not only its logical end: blocks kept past the end (for
// example preallocated ones) hold old data too.
std::int64_t forkSizeOf(const struct stat& st) {
    const auto logical = static_cast<std::int64_t>(st.st_size);
    const auto physical = static_cast<std::int64_t>(st.st_blocks) * 512;
    return std::max(logical, physical);
}

bool isSingleNamedRegularFile(const struct stat& st) { return S_ISREG(st.st_mode) && st.st_nlink == 1; }

// Hands the pass to the disk, then lets the kernel drop the now clean pages, so the overwritten
// content does not linger in memory. Results are ignored: there is nothing to do about them.
void flushRange(int fd, std::int64_t from, std::int64_t to) {
    ::fdatasync(fd);
    ::posix_fadvise(fd, static_cast<off_t>(from), static_cast<off_t>(to - from), POSIX_FADV_DONTNEED);
}

// Starts writing a range to the disk without waiting, so that the disk works while the next
// group is written.
void startWriteback(int fd, std::int64_t from, std::int64_t to) {
    ::sync_file_range(fd, static_cast<off_t>(from), static_cast<off_t>(to - from), SYNC_FILE_RANGE_WRITE);
}

// Waits until a range started earlier is written, then drops its pages: the page cache does not
// fill up with pattern data while a big file is written.
void finishWriteback(int fd, std::int64_t from, std::int64_t to) {
    ::sync_file_range(fd, static_cast<off_t>(from), static_cast<off_t>(to - from),
                      SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
    ::posix_fadvise(fd, static_cast<off_t>(from), static_cast<off_t>(to - from), POSIX_FADV_DONTNEED);
}

// One chunk of a group: where it lies, how many bytes each of its passes writes, and how many of
// its passes are written.
struct Chunk {
    std::int64_t position = 0;
    std::size_t size = kChunkSize;
    std::int64_t passes = 0;
    std::int64_t written = 0;
};

class FileWrites final : public ForkWrites {
public:
    int writeAt(int fd, const unsigned char* data, std::size_t n, std::int64_t offset) override {
        std::size_t done = 0;
        while (done < n) {
            const ssize_t w =
                ::pwrite(fd, data + done, n - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
            if (w < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            if (w == 0) return EIO;  // no progress: treat as refused rather than spin
            done += static_cast<std::size_t>(w);
        }
        return 0;
    }
};

}  // namespace

ForkWrites& fileWrites() {
    static FileWrites writes;
    return writes;
}

UniqueFd openForkForWriting(const std::string& path) {
    // Reached through its opened parent folder, so a file deeper than PATH_MAX is still
    // overwritten before it is removed.
    auto parent = openParent(path);
    if (!parent) return UniqueFd();
    const int folder = parent.value().parent.get();
    const char* name = parent.value().name.c_str();
    // Looked at without following a link first, so that a device node, FIFO or socket is never
    // opened at all: opening some devices has effects of its own.
    struct stat before {};
    if (::fstatat(folder, name, &before, AT_SYMLINK_NOFOLLOW) != 0) return UniqueFd();
    if (!isSingleNamedRegularFile(before)) {
        errno = S_ISREG(before.st_mode) ? EMLINK : EINVAL;
        return UniqueFd();
    }
    UniqueFd fd(::openat(folder, name, kForkOpenFlags));
    if (!fd) return fd;
    struct stat after {};
    if (::fstat(fd.get(), &after) != 0) return UniqueFd();
    if (!isSingleNamedRegularFile(after) || after.st_dev != before.st_dev || after.st_ino != before.st_ino) {
        errno = EINVAL;  // something else took the name between the look and the open
        return UniqueFd();
    }
    return fd;
}

std::int64_t ForkWriter::forksSize(const std::string& path) {
    auto st = statNoFollow(path);
    if (!st || !S_ISREG(st->st_mode)) return 0;
    return forkSizeOf(*st);
}

void ForkWriter::shredForks(const std::string& path, bool showProgress) {
    // Only the engine's own fill object is written for the free space still to fill; a file of
    // the user's whose name merely ends the same way is overwritten by its own size.
    const auto fillFolder = engine_.freeSpaceFile();
    const bool fillObject = fillFolder && path == *fillFolder && endsWith(path, kFreeSpaceName);

    const auto st = statNoFollow(path);
    if (!st || !isSingleNamedRegularFile(*st)) return;
    std::int64_t size = forkSizeOf(*st);
    if (fillObject && !endsWith(path, kFreeSpaceCompanionName)) size = engine_.mFreeSpaceSize.load();
    if (size <= 0) return;

    const UniqueFd fork = openForkForWriting(path);
    if (!fork) return;

    if (showProgress) {
        if (fillObject) {
            if (auto title = engine_.volumes().getDiskMenuItem(parentFolder(path)))
                postProgressLabel(engine_, std::move(*title));
        } else {
            postProgressLabel(engine_, lastComponent(path));
        }
    }
    // Blocks past the file's data that could not be written (the run past its end on a full
    // disk) held nothing of it; a refusal inside its data leaves data behind.
    if (const WriteRefusal refused = shredFork(fork.get(), size, showProgress); refused.error != 0 && refused.at < size)
        run_.report.noteProblem(ShredProblem{path, "not overwritten", refused.error, errorText(refused.error)});
}

WriteRefusal ForkWriter::shredFork(int fork, std::int64_t size, bool showProgress, FillFile fill) {
    PatternBuffer& buffer = *run_.buffer;
    OverwritePlan plan(engine_.preferences(), engine_.random(), buffer);
    plan.startFork();

    // The writing runs one whole chunk past the last chunk that holds data.
    std::int64_t remaining = size > std::numeric_limits<std::int64_t>::max() - kChunk
                                 ? std::numeric_limits<std::int64_t>::max()
                                 : size + kChunk;
    std::int64_t position = 0;
    std::size_t chunkSize = kChunkSize;
    // The first write that even the small retry could not make. It ends the fork's overwriting,
    // and a later write that gets through never takes it back.
    WriteRefusal refused;
    // Only the fill's own files stop at a cancel: the request belongs to the fill.
    const auto cancelled = [&] { return fill == FillFile::Yes && engine_.freeSpaceCancelRequested(); };

    std::vector<Chunk> group;
    group.reserve(static_cast<std::size_t>(kGroupBytes) / kFallbackChunk);

    bool failedInGroup = false;
    const auto writePass = [&](Chunk& c) {
        plan.beforePass(c.passes - c.written);
        if (writes_.writeAt(fork, buffer.data(), c.size, c.position) != 0) {
            // One retry of a small piece at the same place; small pieces from then on.
            const int retry = writes_.writeAt(fork, buffer.data(), kFallbackChunk, c.position);
            if (retry != 0 && refused.error == 0) refused = WriteRefusal{retry, c.position};
            c.size = kFallbackChunk;
            chunkSize = kFallbackChunk;
            failedInGroup = true;
        }
        plan.afterPass();
        ++c.written;
    };

    std::int64_t pendingFrom = 0, pendingTo = 0;  // the previous group, on its way to the disk
    bool more = true;
    while (more) {
        group.clear();
        failedInGroup = false;
        const std::size_t groupLimit = static_cast<std::size_t>(kGroupBytes) / chunkSize;

        // Each chunk: its pass count, its accounting and progress, and its first pass.
        bool open = true;
        while (open) {
            Chunk c{position, chunkSize, plan.chunkPassCount(), 0};
            const auto step = static_cast<std::int64_t>(chunkSize);
            if (remaining - step >= 0) {
                remaining -= step;
                if (showProgress) run_.mDeepShreddedSize += step;
            } else {
                // Takes back the part of the first chunk that was counted in advance.
                if (showProgress) run_.mDeepShreddedSize += remaining - step;
                remaining = 0;
            }
            if (showProgress) korvane::showProgress(engine_, progressRecordOf(run_));

            group.push_back(c);
            if (c.passes > 0) writePass(group.back());
            position += static_cast<std::int64_t>(group.back().size);

            open = remaining > 0 && !failedInGroup && !cancelled() && group.size() < groupLimit;
        }
        // The further passes, a whole group at a time. A pass is flushed before the next pass over
        // the same bytes; the group's last pass goes with the next flush or the fork's final one.
        const std::int64_t from = group.front().position;
        const std::int64_t to = group.back().position + static_cast<std::int64_t>(kChunkSize);
        const auto passesLeft = [&group] {
            return std::any_of(group.begin(), group.end(), [](const Chunk& c) { return c.written < c.passes; });
        };
        while (passesLeft()) {
            flushRange(fork, from, to);
            for (std::size_t i = 0; i < group.size(); ++i) {
                if (group[i].written < group[i].passes) writePass(group[i]);
                if (refused.error != 0 && refused.at == group[i].position && group.size() > i + 1) {
                    // As if written one chunk after another: the failing chunk still gets its
                    // remaining passes, the ones before it theirs, and no chunk after it more.
                    group.resize(i + 1);
                    break;
                }
            }
        }

        startWriteback(fork, from, to);
        if (pendingTo > pendingFrom) finishWriteback(fork, pendingFrom, pendingTo);
        pendingFrom = from;
        pendingTo = to;

        more = refused.error == 0 && !cancelled() && remaining > 0;
    }
    // The last passes reach the disk (and its write cache is flushed) before the fork is done.
    flushRange(fork, 0, 0);  // a length of 0 reaches to the end of the file
    return refused;
}

}  // namespace korvane
