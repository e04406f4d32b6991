// SPDX-License-Identifier: GPL-3.0-or-later
#include "shred/ForkWriter.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/FileOperations.h"
#include "platform/PathAt.h"
#include "platform/Paths.h"
#include "shred/DataRegions.h"
#include "shred/OverwritePlan.h"
#include "shred/PatternProducer.h"
#include "shred/Progress.h"
#include "volumes/CopyOnWrite.h"

namespace korvane {

namespace {

// The copy-on-write file system that keeps an overwritten fork's old blocks, or "": there an
// overwrite goes to new blocks, unless the file is marked no-copy-on-write (chattr +C).
std::string oldBlocksKeptBy(int fork) {
    struct statfs fs {};
    if (::fstatfs(fork, &fs) != 0) return {};
    const auto name = copyOnWriteFileSystemOfType(static_cast<long long>(fs.f_type));
    if (!name) return {};
    int flags = 0;
    if (::ioctl(fork, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_NOCOW_FL) != 0) return {};
    return *name;
}

constexpr std::int64_t kChunk = static_cast<std::int64_t>(kChunkSize);
// After a refused write the fork goes on in small pieces, so that a nearly full volume is
// filled to its last free block and a bad spot costs little.
constexpr std::size_t kFallbackChunk = 2048;
// Groups of fewer chunks make their passes on the writing thread: a thread of its own is not
// worth its start.
constexpr std::size_t kAheadFrom = 4;
// Chunks are written in groups, pass by pass, with one flush between the passes of the group:
// every pass still reaches the disk before the next pass over the same bytes, without a cache
// flush per 128 KiB (which costs milliseconds each on real disks).
constexpr std::int64_t kGroupBytes = std::int64_t{16} * 1024 * 1024;

std::string lastComponent(const std::string& path) {
    std::string_view p = path;
    while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
    const auto slash = p.rfind('/');
    return std::string(slash == std::string_view::npos ? p : p.substr(slash + 1));
}

bool isSingleNamedRegularFile(const struct stat& st) { return S_ISREG(st.st_mode) && st.st_nlink == 1; }

constexpr std::string_view kUserAttribute = "user.";

// The names of the file's user attributes, through the magic link of an open descriptor (any
// kind, O_PATH included), so the file itself is asked, never a path (`follow` false: the item
// at a name in a descriptor's folder, not followed if it is a link). Empty when the file
// system keeps none or has no extended attributes at all (ENOTSUP).
std::vector<std::string> userAttributeNames(const std::string& self, bool follow = true) {
    const auto list_ = follow ? ::listxattr : ::llistxattr;
    std::vector<std::string> names;
    std::vector<char> list;
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = list_(self.c_str(), nullptr, 0);
        if (size <= 0) return names;
        list.resize(static_cast<std::size_t>(size));
        const ssize_t got = list_(self.c_str(), list.data(), list.size());
        if (got >= 0) {
            list.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE) return names;  // ERANGE: one was added meanwhile, ask again
        list.clear();
    }
    for (std::size_t at = 0; at < list.size();) {
        const std::string name(list.data() + at);
        at += name.size() + 1;
        if (name.size() > kUserAttribute.size() &&
            name.compare(0, kUserAttribute.size(), kUserAttribute) == 0)
            names.push_back(name);
    }
    return names;
}

std::string selfPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// What an overwrite of the file's data writes: its data regions below its length. A file with
// all its blocks is asked nothing more; one with fewer blocks than its length may have holes
// (or keep its data inline or compressed), and the file system tells its regions through a
// descriptor reopened from the O_PATH one (the same file: no name is looked up again).
std::int64_t dataBytes(int pathFd, const struct stat& st) {
    const auto length = static_cast<std::int64_t>(st.st_size);
    if (length <= 0 || static_cast<std::int64_t>(st.st_blocks) * 512 >= length) return length;
    const UniqueFd fd(::open(selfPath(pathFd).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return length;
    DataRegions regions(fd.get(), length);
    std::int64_t total = 0;
    for (ByteRange r; regions.next(r);) total += r.size();
    return total;
}

std::int64_t userAttributeBytes(int fd) {
    const std::string self = selfPath(fd);
    std::int64_t total = 0;
    for (const std::string& name : userAttributeNames(self)) {
        const ssize_t size = ::getxattr(self.c_str(), name.c_str(), nullptr, 0);
        if (size > 0) total += size;
    }
    return total;
}

// Hands the pass to the disk, then lets the kernel drop the now clean pages, so the overwritten
// content does not linger in memory. Gives the flush's errno, 0 when the disk took it. The
// advice writes nothing and drops only clean pages: its result says nothing about the data.
int flushRange(int fd, std::int64_t from, std::int64_t to) {
    if (::fdatasync(fd) != 0) return errno;
    ::posix_fadvise(fd, static_cast<off_t>(from), static_cast<off_t>(to - from), POSIX_FADV_DONTNEED);
    return 0;
}

// Starts writing a range to the disk without waiting, so that the disk works while the next
// group is written. Gives the errno of a refusal, 0 otherwise.
int startWriteback(int fd, std::int64_t from, std::int64_t to) {
    const int started =
        ::sync_file_range(fd, static_cast<off_t>(from), static_cast<off_t>(to - from), SYNC_FILE_RANGE_WRITE);
    return started == 0 ? 0 : errno;
}

// Waits until a range started earlier is written, then drops its pages: the page cache does not
// fill up with pattern data while a big file is written. Gives the errno of a write the disk
// refused, 0 when it took them all.
int finishWriteback(int fd, std::int64_t from, std::int64_t to) {
    if (::sync_file_range(fd, static_cast<off_t>(from), static_cast<off_t>(to - from),
                          SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) !=
        0)
        return errno;
    ::posix_fadvise(fd, static_cast<off_t>(from), static_cast<off_t>(to - from), POSIX_FADV_DONTNEED);
    return 0;
}

// Where a fork's passes go, chunk by chunk. A file's data: its data regions below the length the
// run found, so the file never grows and its holes are never allocated (the bytes between its
// last byte and the end of its block go to the disk with that block, as zeros). A fill file:
// from its start to one whole chunk past the size, growing it, as the fill means to.
class ForkExtent {
public:
    struct Piece {
        std::int64_t at = 0;
        std::size_t size = 0;
        std::int64_t counted = 0;  // what the progress counts for it
    };
    ForkExtent(int fork, std::int64_t size, FillFile fill)
        : fill_(fill == FillFile::Yes), regions_(fork, size) {
        if (fill_) {
            remaining_ = size > std::numeric_limits<std::int64_t>::max() - kChunk
                             ? std::numeric_limits<std::int64_t>::max()
                             : size + kChunk;
        } else {
            nextRegion();
        }
    }
    bool more() const { return fill_ ? remaining_ > 0 : at_ < region_.to; }
    // The next piece of at most `most` bytes; more() must be true.
    Piece next(std::size_t most) {
        Piece piece{at_, most, 0};
        const auto step = static_cast<std::int64_t>(most);
        if (fill_) {
            // A fill's whole chunks are counted in advance; its last one takes back the part of
            // the extra chunk that was counted, unless the size ended on a chunk's end.
            piece.counted = remaining_ - step >= 0 ? step : remaining_ - step;
            remaining_ = std::max<std::int64_t>(remaining_ - step, 0);
        } else {
            piece.size = static_cast<std::size_t>(std::min(step, region_.to - at_));
            piece.counted = static_cast<std::int64_t>(piece.size);
        }
        return piece;
    }
    // Where the next piece starts: past the piece just written (shortened where it was refused).
    void resume(std::int64_t at) {
        at_ = at;
        if (!fill_ && at_ >= region_.to) nextRegion();
    }

private:
    void nextRegion() {
        if (regions_.next(region_)) {
            at_ = region_.from;
        } else {
            region_ = ByteRange{};
            at_ = 0;
        }
    }

    bool fill_;
    DataRegions regions_;
    ByteRange region_;
    std::int64_t at_ = 0;
    std::int64_t remaining_ = 0;  // a fill's bytes still to be reached
};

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

namespace {

// Opens `name` in `folder` for overwriting after a look that does not follow a link, so that a
// device node, FIFO or socket is never opened at all (opening some devices has effects of their
// own); the open descriptor is checked to be what was looked at, and `expected` when given.
UniqueFd openForkAt(int folder, const char* name, const ItemId* expected, struct stat& st) {
    if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return UniqueFd();
    if (expected && (st.st_dev != expected->dev || st.st_ino != expected->ino)) {
        errno = ESTALE;
        return UniqueFd();
    }
    if (!isSingleNamedRegularFile(st)) {
        errno = S_ISREG(st.st_mode) ? EMLINK : EINVAL;
        return UniqueFd();
    }
    UniqueFd fd(::openat(folder, name, kForkOpenFlags));
    if (!fd) return fd;
    struct stat after {};
    if (::fstat(fd.get(), &after) != 0) return UniqueFd();
    if (!isSingleNamedRegularFile(after) || after.st_dev != st.st_dev || after.st_ino != st.st_ino) {
        errno = ESTALE;  // something else took the name between the look and the open
        return UniqueFd();
    }
    return fd;
}

// The bytes an overwrite writes in the file at `name`; with `singleNamed`, 0 for a file whose
// data has other names as well, which no overwrite touches.
std::int64_t forksSizeOf(int parentFd, const std::string& name, bool singleNamed) {
    const UniqueFd fd(::openat(parentFd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    if (singleNamed && st.st_nlink != 1) return 0;
    return dataBytes(fd.get(), st) + userAttributeBytes(fd.get());
}

}  // namespace

UniqueFd openForkForWriting(const std::string& path) {
    // Reached through its opened parent folder, so a file deeper than PATH_MAX is still
    // overwritten before it is removed.
    auto parent = openParent(path);
    if (!parent) return UniqueFd();
    struct stat st {};
    return openForkAt(parent.value().parent.get(), parent.value().name.c_str(), nullptr, st);
}

std::int64_t ForkWriter::treeForksSize(const std::string& path) {
    const auto ownForks = [](const std::string& at) {
        auto parent = openParent(at);
        return parent ? forksSizeOf(parent.value().parent.get(), parent.value().name, true) : 0;
    };
    std::int64_t total = ownForks(path);
    for (const std::string& below : subpathsAtPath(path)) {
        std::string subpath = path;
        subpath += '/';
        subpath += below;
        total += ownForks(subpath);
    }
    return total;
}

std::int64_t ForkWriter::forksSize(const std::string& path) {
    auto parent = openParent(path);
    if (!parent) return 0;
    return forksSizeAt(parent.value().parent.get(), parent.value().name);
}

std::int64_t ForkWriter::forksSizeAt(int parentFd, const std::string& name) {
    return forksSizeOf(parentFd, name, false);
}

void ForkWriter::shredForks(const std::string& path, bool showProgress) {
    auto parent = openParent(path);
    if (!parent) return;
    const ForkOutcome outcome =
        shredForksAt(parent.value().parent.get(), parent.value().name, nullptr, path, showProgress);
    if (outcome.writeCode != 0)
        run_.report.noteProblem(
            ShredProblem{path, "not overwritten", outcome.writeCode, errorText(outcome.writeCode)});
}

ForkOutcome ForkWriter::shredForksAt(int parentFd, const std::string& name, const ItemId* expected,
                                     const std::string& path, bool showProgress, AttributeValues values) {
    ForkOutcome outcome;
    struct stat st {};
    if (::fstatat(parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        outcome.kind = ForkOutcome::Kind::NotAFile;  // gone
        return outcome;
    }
    if (expected && (st.st_dev != expected->dev || st.st_ino != expected->ino)) {
        outcome.kind = ForkOutcome::Kind::Changed;
        return outcome;
    }
    if (!S_ISREG(st.st_mode)) {
        outcome.kind = ForkOutcome::Kind::NotAFile;
        return outcome;
    }
    if (st.st_nlink > 1) {
        outcome.kind = ForkOutcome::Kind::SharedData;
        outcome.names = static_cast<std::uint64_t>(st.st_nlink);
        return outcome;
    }
    // The data as the run found it: the overwrite never writes past this length.
    const auto size = static_cast<std::int64_t>(st.st_size);
    // A file without data or attribute values is not even opened. The names are read through
    // the folder's descriptor, without following a link at the name.
    const std::string inFolder = selfPath(parentFd) + "/" + name;
    if (size <= 0 && userAttributeNames(inFolder, false).empty()) return outcome;

    // A read lease is granted only while nobody has the file open for writing: asked before our
    // own descriptor for writing exists, it tells whether another program could still write to
    // it after the overwrite. Readers are no threat to what is written.
    bool writerElsewhere = false;
    if (const UniqueFd reader(
            ::openat(parentFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        reader) {
        struct stat now {};
        if (::fstat(reader.get(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino) {
            if (::fcntl(reader.get(), F_SETLEASE, F_RDLCK) == 0)
                ::fcntl(reader.get(), F_SETLEASE, F_UNLCK);
            else
                writerElsewhere = errno == EAGAIN;
        }
    }
    const UniqueFd fork = openForkAt(parentFd, name.c_str(), expected, st);
    if (!fork) {
        outcome.kind = errno == ESTALE || errno == EMLINK || errno == EINVAL ? ForkOutcome::Kind::Changed
                                                                             : ForkOutcome::Kind::Refused;
        outcome.code = errno;
        return outcome;
    }
    const bool attributes = !userAttributeNames(selfPath(fork.get())).empty();
    outcome.kind = ForkOutcome::Kind::Overwritten;
    // A write lease is granted only while nothing else has the file open. Held through the
    // overwrite, it makes a program that opens the file for writing meanwhile wait (no owner is
    // set, so no signal comes), and the break it asks for is seen at the end. Where leases
    // cannot be had (not the file's owner, a file system without them) nothing is said.
    outcome.openElsewhere = writerElsewhere;
    const bool leased = ::fcntl(fork.get(), F_SETLEASE, F_WRLCK) == 0;

    if (showProgress) {
        context_.showActivity(Activity{Activity::Kind::Overwriting, lastComponent(path), {}});
        run_.progress.beginFile(path);
    }
    if (size > 0) {
        const WriteRefusal refused = shredFork(fork.get(), size, showProgress);
        if (refused.error != 0)
            outcome.writeCode = refused.error;
        else if (refused.flushError != 0)
            outcome.writeCode = refused.flushError;
        outcome.copyOnWrite = oldBlocksKeptBy(fork.get());
    }
    if (attributes) {
        outcome.attributeValues = static_cast<int>(userAttributeNames(selfPath(fork.get())).size());
        outcome.attributeCode = shredAttributes(fork.get(), showProgress, values);
    }
    if (leased) {
        // A break towards no lease at all: a writer (or a truncation) is waiting. A reader's
        // break is no threat to what was written.
        if (::fcntl(fork.get(), F_GETLEASE) == F_UNLCK) outcome.openElsewhere = true;
        ::fcntl(fork.get(), F_SETLEASE, F_UNLCK);
    }
    if (showProgress) run_.progress.endFile();
    return outcome;
}

std::pair<int, int> ForkWriter::shredFolderAttributes(int folder, AttributeValues values) {
    const auto found = static_cast<int>(userAttributeNames(selfPath(folder)).size());
    if (found == 0) return {0, 0};
    // Not counted as progress: the run's total holds files only.
    return {found, shredAttributes(folder, false, values)};
}

int ForkWriter::shredAttributes(int fork, bool showProgress, AttributeValues values) {
    if (values == AttributeValues::ReplacedAndKept) return replaceAttributes(fork);
    PatternBuffer& buffer = *run_.buffer;
    OverwritePlan plan(context_.preferences(), context_.random(), buffer);
    plan.startFork();
    int firstError = 0;
    const auto note = [&firstError](int err) {
        if (firstError == 0) firstError = err;
    };
    for (const std::string& name : userAttributeNames(selfPath(fork))) {
        const ssize_t length = ::fgetxattr(fork, name.c_str(), nullptr, 0);
        if (length < 0) {
            if (errno != ENODATA) note(errno);  // ENODATA: removed meanwhile
            continue;
        }
        // Values are at most 64 KiB (XATTR_SIZE_MAX), well within one chunk of the buffer.
        const auto size = std::min(static_cast<std::size_t>(length), kChunkSize);
        const std::int64_t passes = plan.chunkPassCount();
        bool written = true;
        for (std::int64_t done = 0; done < passes && written; ++done) {
            plan.beforePass(passes - done);
            // The same length in place of the old value, each pass handed to the disk. An
            // attribute is metadata, which fdatasync may leave behind: fsync takes it along.
            if (::fsetxattr(fork, name.c_str(), buffer.bytes(size), size, XATTR_REPLACE) != 0 ||
                ::fsync(fork) != 0) {
                if (errno != ENODATA) note(errno);  // ENODATA: removed meanwhile
                written = false;
            }
            plan.afterPass();
        }
        // A value whose passes did not reach the disk is kept, as its file is: removing it
        // would only put the old bytes out of reach of another try.
        if (!written) continue;
        if (::fremovexattr(fork, name.c_str()) != 0 && errno != ENODATA) {
            note(errno);
        } else if (showProgress) {
            run_.mDeepShreddedSize += static_cast<std::int64_t>(size);
            run_.progress.overwrote(static_cast<std::int64_t>(size));
            context_.showProgress(progressRecordOf(run_));
        }
    }
    if (::fsync(fork) != 0) note(errno);
    return firstError;
}

int ForkWriter::replaceAttributes(int fork) {
    int firstError = 0;
    // Random bytes of each value's length, unlike every other file's: no file system finds two
    // such values alike and shares their blocks.
    std::vector<unsigned char> random;
    for (const std::string& name : userAttributeNames(selfPath(fork))) {
        const ssize_t length = ::fgetxattr(fork, name.c_str(), nullptr, 0);
        if (length < 0) {
            if (errno != ENODATA && firstError == 0) firstError = errno;
            continue;
        }
        const auto size = static_cast<std::size_t>(length);
        random.resize(size + 2);
        context_.random().fillLow16(random.data(), size / 2 + 1);
        if (::fsetxattr(fork, name.c_str(), random.data(), size, XATTR_REPLACE) != 0 && firstError == 0)
            firstError = errno;
    }
    // The replaced values are on the disk before anything else happens to the file.
    if (::fsync(fork) != 0 && firstError == 0) firstError = errno;
    return firstError;
}

WriteRefusal ForkWriter::shredFork(int fork, std::int64_t size, bool showProgress, FillFile fill) {
    PatternBuffer& buffer = *run_.buffer;
    OverwritePlan plan(context_.preferences(), context_.random(), buffer);
    plan.startFork();

    ForkExtent extent(fork, size, fill);
    // How far into the fork's data the overwrite has come, for the run's figures: the run past
    // the end, and chunks begun again after a refused write, add nothing.
    std::int64_t coveredTo = 0;
    std::size_t chunkSize = kChunkSize;
    // The first write that even the small retry could not make. It ends the fork's overwriting,
    // and a later write that gets through never takes it back.
    WriteRefusal refused;
    // Only the fill's own files stop at a cancel: the request belongs to the fill.
    const auto cancelled = [&] { return fill == FillFile::Yes && context_.freeSpace().cancelRequested(); };

    std::vector<Chunk> group;
    group.reserve(static_cast<std::size_t>(kGroupBytes) / kFallbackChunk);

    bool failedInGroup = false;
    // Writes one pass of a chunk from `bytes` (at least its size), with one retry of a small
    // piece at the same place if it is refused, and small pieces from then on.
    const auto writeFrom = [&](Chunk& c, const unsigned char* bytes) {
        if (writes_.writeAt(fork, bytes, c.size, c.position) != 0) {
            const std::size_t piece = std::min(kFallbackChunk, c.size);
            const int retry = writes_.writeAt(fork, bytes, piece, c.position);
            if (retry != 0 && refused.error == 0) refused = WriteRefusal{retry, c.position};
            c.size = piece;
            chunkSize = kFallbackChunk;
            failedInGroup = true;
        }
        ++c.written;
    };
    const auto writePass = [&](Chunk& c) {
        plan.beforePass(c.passes - c.written);
        writeFrom(c, buffer.bytes(c.size));
        plan.afterPass();
    };
    // The passes after a group's first are made ahead by a thread of their own: each round's
    // fills are drawn from the sequence before its flush, in the order the writes would draw
    // them, and made while the flush waits for the disk.
    std::unique_ptr<PatternProducer> producer;
    std::size_t ordered = 0;  // writes of the coming round whose bytes were ordered

    std::int64_t pendingFrom = 0, pendingTo = 0;  // the previous group, on its way to the disk
    bool more = extent.more();
    while (more) {
        group.clear();
        failedInGroup = false;
        const std::size_t groupLimit = static_cast<std::size_t>(kGroupBytes) / chunkSize;

        // Each chunk: its pass count, its accounting and progress, and its first pass.
        bool open = true;
        while (open) {
            const ForkExtent::Piece piece = extent.next(chunkSize);
            group.push_back(Chunk{piece.at, piece.size, plan.chunkPassCount(), 0});
            if (showProgress) {
                run_.mDeepShreddedSize += piece.counted;
                const std::int64_t to = std::min(size, piece.at + static_cast<std::int64_t>(piece.size));
                if (to > std::max(coveredTo, piece.at)) {
                    run_.progress.overwrote(to - std::max(coveredTo, piece.at));
                    coveredTo = to;
                }
                context_.showProgress(progressRecordOf(run_));
            }
            if (group.back().passes > 0) writePass(group.back());
            extent.resume(group.back().position + static_cast<std::int64_t>(group.back().size));

            open = extent.more() && !failedInGroup && !cancelled() && group.size() < groupLimit;
        }
        // The further passes, a whole group at a time. A pass is flushed before the next pass over
        // the same bytes; the group's last pass goes with the next flush or the fork's final one.
        const std::int64_t from = group.front().position;
        const std::int64_t to = group.back().position + static_cast<std::int64_t>(kChunkSize);
        const auto passesLeft = [&group] {
            return std::any_of(group.begin(), group.end(),
                               [](const Chunk& c) { return c.written < c.passes; });
        };
        while (passesLeft()) {
            if (makeAhead_ && group.size() >= kAheadFrom) {
                if (!producer) producer = std::make_unique<PatternProducer>();
                for (std::size_t i = 0; i < group.size(); ++i) {
                    const Chunk& c = group[i];
                    if (c.written >= c.passes) continue;
                    plan.beforePass(c.passes - c.written);
                    producer->order(buffer.fill(), c.size);
                    ++ordered;
                    plan.afterPass();
                }
            }
            // A pass the disk did not take ends the fork: the next pass would only hide that
            // the one before it never arrived.
            if (const int flushed = flushRange(fork, from, to); flushed != 0) {
                refused.flushError = flushed;
                break;
            }
            const bool ahead = ordered > 0;
            for (std::size_t i = 0, next = 0; i < group.size(); ++i) {
                if (group[i].written < group[i].passes) {
                    if (ahead) {
                        writeFrom(group[i], producer->take());
                        ++next;
                    } else {
                        writePass(group[i]);
                    }
                }
                if (refused.error != 0 && refused.at == group[i].position && group.size() > i + 1) {
                    // As if written one chunk after another: the failing chunk still gets its
                    // remaining passes, the ones before it theirs, and no chunk after it more.
                    group.resize(i + 1);
                    if (next < ordered) producer.reset();  // its orders are void
                    break;
                }
            }
            ordered = 0;
        }

        if (refused.flushError == 0) {
            if (const int started = startWriteback(fork, from, to); started != 0)
                refused.flushError = started;
        }
        if (refused.flushError == 0 && pendingTo > pendingFrom) {
            if (const int finished = finishWriteback(fork, pendingFrom, pendingTo); finished != 0)
                refused.flushError = finished;
        }
        pendingFrom = from;
        pendingTo = to;

        more = refused.error == 0 && refused.flushError == 0 && !cancelled() && extent.more();
    }
    // The last passes reach the disk (and its write cache is flushed) before the fork is done. A
    // write error is reported once, to the first flush after it, whichever range it names: the
    // earlier flushes' results were kept above for that reason.
    if (const int flushed = flushRange(fork, 0, 0); flushed != 0 && refused.flushError == 0)  // 0: to the end
        refused.flushError = flushed;
    return refused;
}

WriteRefusal ForkWriter::shredRange(int fork, std::int64_t from, std::int64_t length, std::size_t piece,
                                    bool showProgress, FillFile fill, std::int64_t* done) {
    PatternBuffer& buffer = *run_.buffer;
    OverwritePlan plan(context_.preferences(), context_.random(), buffer);
    plan.startFork();
    piece = std::clamp<std::size_t>(piece, 512, kChunkSize);
    WriteRefusal refused;
    std::int64_t written = 0;
    for (std::int64_t at = from; at - from < length;) {
        if (fill == FillFile::Yes && context_.freeSpace().cancelRequested()) break;
        const auto size =
            static_cast<std::size_t>(std::min(static_cast<std::int64_t>(piece), length - (at - from)));
        const std::int64_t passes = plan.chunkPassCount();
        for (std::int64_t p = 0; p < passes && refused.error == 0; ++p) {
            plan.beforePass(passes - p);
            int error = writes_.writeAt(fork, buffer.data(), size, at);
            if (error == 0 && ::fdatasync(fork) != 0) error = errno;
            plan.afterPass();
            if (error != 0) refused = WriteRefusal{error, at};
        }
        if (refused.error != 0) break;
        at += static_cast<std::int64_t>(size);
        written += static_cast<std::int64_t>(size);
        if (showProgress) {
            run_.mDeepShreddedSize += static_cast<std::int64_t>(size);
            context_.showProgress(progressRecordOf(run_));
        }
    }
    if (done) *done = written;
    return refused;
}

}  // namespace korvane
