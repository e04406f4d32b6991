// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ForkWriterTestSupport.h"
#include "shred/ForkWriter.h"
#include "support/EngineFakes.h"
#include "support/ScopedTmpfs.h"
#include "support/TempDir.h"

namespace korvane {
namespace {

using test::exists;
using test::makeFileOfSize;
using test::readFile;
using test::TempDir;

constexpr std::int64_t kChunk = 131072;
constexpr std::int64_t kRandomFill = 65536;  // generator values per random fill of the buffer

std::int64_t chunksFor(std::int64_t size) { return (size + kChunk - 1) / kChunk; }

bool allBytes(const std::string& s, unsigned char b, std::size_t from = 0,
              std::size_t to = std::string::npos) {
    to = std::min(to, s.size());
    return std::all_of(s.begin() + static_cast<std::ptrdiff_t>(from),
                       s.begin() + static_cast<std::ptrdiff_t>(to),
                       [b](char c) { return static_cast<unsigned char>(c) == b; });
}

// How many values the process generator has given since its unseeded start, found by matching
// its next values against the reference sequence (it takes those values).
std::int64_t drawsTaken(ProcessRandom& random, std::int64_t limit) {
    std::int32_t probe[4];
    for (auto& p : probe) p = random.next();
    GlibcRandom reference;
    std::vector<std::int32_t> seq(static_cast<std::size_t>(limit) + 4);
    for (auto& v : seq) v = reference.next();
    for (std::size_t k = 0; k + 4 <= seq.size(); ++k)
        if (std::equal(probe, probe + 4, seq.begin() + static_cast<std::ptrdiff_t>(k)))
            return static_cast<std::int64_t>(k);
    return -1;
}

class ForkWriterTest : public ::testing::Test, protected test::WriterRig {
protected:
    void usePattern(std::int64_t numberOfWrites, std::int64_t pattern) {
        h.set(SettingKey::NumberOfWrites, numberOfWrites);
        h.set(SettingKey::OverwritePattern, pattern);
    }
    std::size_t records() {
        std::lock_guard l(display.m);
        return display.fields.size();
    }

    ForkWriter writer{engine, run};
};

// ---- bytes on disk ----

class FixedPatternSizes : public ForkWriterTest, public ::testing::WithParamInterface<std::int64_t> {};

// The data as found is written, never past its length: the file keeps its size, and its last
// block's slack goes to the disk with that block.
TEST_P(FixedPatternSizes, TheDataIsWrittenAndTheLengthKept) {
    const std::string path = dir / "data.bin";
    makeFileOfSize(path, GetParam(), 0x11);
    const std::int64_t size = ForkWriter::forksSize(path);
    ASSERT_EQ(size, GetParam());
    usePattern(2, 5);  // one pass of 0x55

    writer.shredForks(path, true);

    const std::string content = readFile(path);
    EXPECT_EQ(static_cast<std::int64_t>(content.size()), size);
    EXPECT_TRUE(allBytes(content, 0x55));
    EXPECT_EQ(run.mDeepShreddedSize, size);
    EXPECT_EQ(static_cast<std::int64_t>(records()), chunksFor(size));
    EXPECT_EQ(mainThread.invokes, chunksFor(size));
    // A fixed pattern is filled once: the generator gave only one value per chunk (its count).
    EXPECT_EQ(drawsTaken(h.random, chunksFor(size) + 8), chunksFor(size));
}

INSTANTIATE_TEST_SUITE_P(Sizes, FixedPatternSizes,
                         ::testing::Values(1, 2047, 131071, 131072, 131073, 262144, 300000,
                                           // more than one group of chunks
                                           std::int64_t{20} * 1024 * 1024 + 5),
                         [](const auto& row) { return std::to_string(row.param) + "_bytes"; });

TEST_F(ForkWriterTest, OneByteFileStaysOneByteThroughEveryPass) {
    const std::string path = dir / "one";
    test::writeFile(path, "x");
    usePattern(5, 6);  // four passes
    writer.shredForks(path, false);
    EXPECT_EQ(readFile(path), "\xAA");
}

TEST_F(ForkWriterTest, EmptyFileIsNotWritten) {
    const std::string path = dir / "empty";
    test::writeFile(path, "");
    test::FolderWatch watch(dir.path());
    writer.shredForks(path, true);
    EXPECT_TRUE(watch.take().empty()) << "an empty file is not even opened";
    EXPECT_EQ(readFile(path).size(), 0u);
    EXPECT_EQ(records(), 0u);
    EXPECT_TRUE(display.labels.empty());
    EXPECT_EQ(ForkWriter::forksSize(path), 0);
}

// Blocks reserved past the end never held the file's data (they read as zeros until written):
// the overwrite does not lengthen the file to reach them.
TEST_F(ForkWriterTest, BlocksReservedPastTheEndDoNotLengthenTheFile) {
    const std::string path = dir / "prealloc";
    test::writeFile(path, "0123456789");
    {
        UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
        ASSERT_EQ(::fallocate(fd.get(), FALLOC_FL_KEEP_SIZE, 0, 1 << 20), 0);
    }
    EXPECT_EQ(ForkWriter::forksSize(path), 10);
    usePattern(2, 4);
    writer.shredForks(path, false);
    EXPECT_EQ(readFile(path), std::string(10, '\xFF'));
}

TEST_F(ForkWriterTest, FactorySettingsWriteFreshRandomDataOneToFourTimesPerChunk) {
    const std::string path = dir / "two";
    makeFileOfSize(path, 2 * kChunk, 0x11);
    writer.shredForks(path, true);

    const std::string content = readFile(path);
    ASSERT_EQ(content.size(), 262144u);
    const std::string first = content.substr(0, 131072), second = content.substr(131072);
    EXPECT_NE(first, second);
    EXPECT_FALSE(allBytes(first, static_cast<unsigned char>(first[0])));
    EXPECT_EQ(records(), 2u);
    // The fork's fill, a count per chunk, and a refill after every pass of 1 to 4 per chunk.
    const std::int64_t draws = drawsTaken(h.random, kRandomFill * 10);
    ASSERT_GT(draws, 0);
    const std::int64_t passes = (draws - kRandomFill - 2) / kRandomFill;
    EXPECT_EQ((draws - kRandomFill - 2) % kRandomFill, 0);
    EXPECT_GE(passes, 2);
    EXPECT_LE(passes, 8);
}

// A big fork's later passes are made ahead on a thread of their own: the writes, each pass's
// bytes included, are the ones the writing thread makes itself, and the sequence is left where
// it would be.
struct AheadCase {
    const char* name;
    std::int64_t numberOfWrites;
    std::int64_t pattern;
};

class PassesMadeAhead : public ::testing::TestWithParam<AheadCase> {};

TEST_P(PassesMadeAhead, WriteTheBytesTheWritingThreadWould) {
    struct Write {
        std::int64_t offset;
        std::size_t size;
        std::size_t bytes;  // their hash
        bool operator==(const Write&) const = default;
    };
    class Recorded final : public ForkWrites {
    public:
        int writeAt(int fork, const unsigned char* data, std::size_t n, std::int64_t offset) override {
            const std::string_view bytes(reinterpret_cast<const char*>(data), n);
            writes.push_back(Write{offset, n, std::hash<std::string_view>{}(bytes)});
            return fileWrites().writeAt(fork, data, n, offset);
        }
        std::vector<Write> writes;
    };
    // The writes, and the sequence's next values after them.
    const auto run = [](bool ahead, std::vector<std::int32_t>& next) {
        TempDir dir;
        test::EngineHarness h;
        h.set(SettingKey::NumberOfWrites, GetParam().numberOfWrites);
        h.set(SettingKey::OverwritePattern, GetParam().pattern);
        const std::string path = dir / "big";
        makeFileOfSize(path, std::int64_t{20} * 1024 * 1024 + 5, 0x11);
        RunState state(h.random);
        Recorded disk;
        ForkWriter writer(h.engine, state, disk);
        writer.makePatternsAhead(ahead);
        writer.shredForks(path, false);
        for (int i = 0; i < 4; ++i) next.push_back(h.random.next());
        return disk.writes;
    };
    std::vector<std::int32_t> nextAhead, nextInline;
    const std::vector<Write> ahead = run(true, nextAhead);
    const std::vector<Write> inline_ = run(false, nextInline);
    ASSERT_EQ(ahead.size(), inline_.size());
    EXPECT_GT(ahead.size(), 2 * 161u) << "every chunk has passes after its first";
    for (std::size_t i = 0; i < ahead.size(); ++i)
        ASSERT_TRUE(ahead[i] == inline_[i]) << "write " << i << " at " << ahead[i].offset;
    EXPECT_EQ(nextAhead, nextInline);
}

INSTANTIATE_TEST_SUITE_P(Settings, PassesMadeAhead,
                         ::testing::Values(AheadCase{"ThreeRandomPasses", 4, 2},
                                           // 1 to 4 passes a chunk, drawn: rounds of different chunks
                                           AheadCase{"FactorySettings", 0, 0}),
                         [](const ::testing::TestParamInfo<AheadCase>& row) {
                             return std::string(row.param.name);
                         });

// ---- progress ----

TEST_F(ForkWriterTest, ProgressRecordPerChunkWithTheFileNameAsLabel) {
    const std::string path = dir / "report.txt";
    makeFileOfSize(path, kChunk + 4096);  // whole blocks: the allocation is the size
    ASSERT_EQ(ForkWriter::forksSize(path), kChunk + 4096);
    usePattern(2, 5);
    run.mDeepPathSize = kChunk + 4096;
    writer.shredForks(path, true);

    std::lock_guard l(display.m);
    ASSERT_EQ(display.fields.size(), 2u);
    const char* percents[] = {"96.97%", "100.00%"};
    const char* dones[] = {"131072", "135168"};
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(display.fields[i].percent, percents[i]) << i;
        EXPECT_EQ(display.fields[i].done, dones[i]) << i;
        EXPECT_EQ(display.fields[i].total, "135168") << i;
    }
    EXPECT_EQ(display.labels, std::vector<std::string>{"report.txt"});
    EXPECT_EQ(mainThread.posts, 1);    // the label, without waiting
    EXPECT_EQ(mainThread.invokes, 2);  // the records, each waited for
}

TEST_F(ForkWriterTest, WithoutProgressNothingIsShownOrCounted) {
    const std::string path = dir / "quiet";
    makeFileOfSize(path, 1000);
    usePattern(2, 4);
    writer.shredForks(path, false);
    EXPECT_TRUE(allBytes(readFile(path), 0xFF));
    EXPECT_EQ(records(), 0u);
    EXPECT_TRUE(display.labels.empty());
    EXPECT_EQ(run.mDeepShreddedSize, 0);
    EXPECT_EQ(mainThread.posts + mainThread.invokes, 0);
}

// A user's file named like the fill folder (or its "._" companion) is overwritten by its own
// size, like any other.
TEST_F(ForkWriterTest, FilesNamedLikeTheFillObjectAreOverwrittenByTheirOwnSize) {
    ASSERT_EQ(::mkdir((dir / "vol").c_str(), 0700), 0);
    for (const char* name :
         {"vol/Korvane X FreeSpace", "vol/._Korvane X FreeSpace", "vol/my Korvane X FreeSpace"}) {
        const std::string path = dir / name;
        test::writeFile(path, "0123456789");
        usePattern(2, 5);
        writer.shredForks(path, true);
        EXPECT_EQ(readFile(path), std::string(10, '\x55')) << name;
    }
}

TEST_F(ForkWriterTest, FileDeeperThanPathMaxIsOverwritten) {
    std::string path = dir.path();
    const std::string segment(200, 'd');
    // Build the tree with descriptors: the full path is longer than the kernel accepts.
    int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < 25; ++i) {
        path += "/" + segment;
        ASSERT_EQ(::mkdirat(fd, segment.c_str(), 0700), 0);
        const int next = ::openat(fd, segment.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
    }
    const int file = ::openat(fd, "deep.bin", O_WRONLY | O_CREAT, 0600);
    ASSERT_EQ(::write(file, "secret", 6), 6);
    ::close(file);
    path += "/deep.bin";
    ASSERT_GT(path.size(), static_cast<std::size_t>(PATH_MAX));

    usePattern(2, 5);
    EXPECT_EQ(ForkWriter::forksSize(path), 6);
    writer.shredForks(path, false);
    struct stat st {};
    ASSERT_EQ(::fstatat(fd, "deep.bin", &st, 0), 0);
    EXPECT_EQ(st.st_size, 6);
    char head[6] = {};
    const int reread = ::openat(fd, "deep.bin", O_RDONLY);
    ASSERT_EQ(::read(reread, head, 6), 6);
    ::close(reread);
    ::close(fd);
    EXPECT_EQ(std::string(head, 6), std::string(6, '\x55'));
}

// ---- cancel and settings committed meanwhile ----

// A cancel request belongs to the fill under way: it stops the fill's own files after the chunk
// in hand, and nothing else, not even a file that another run overwrites meanwhile.
struct CancelCase {
    const char* name;
    FillFile fill;
    int requestAtRecord;             // 0: requested before the writing starts
    std::int64_t chunksOverwritten;  // of the 5 chunks the file holds
};

class CancelDuringAFill : public ForkWriterTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(CancelDuringAFill, StopsOnlyTheFillsOwnFiles) {
    const CancelCase& c = GetParam();
    const std::string path = dir / "big";
    makeFileOfSize(path, 5 * kChunk, 0x11);
    usePattern(3, 5);  // two passes each
    std::string running;
    ASSERT_TRUE(engine.freeSpace().claim(dir.path(), running));
    engine.freeSpace().stepStarted();
    if (c.requestAtRecord == 0) {
        ASSERT_TRUE(engine.requestFreeSpaceCancel());
    }
    display.onFields = [this, &c](std::size_t n) {
        if (static_cast<int>(n) == c.requestAtRecord) engine.requestFreeSpaceCancel();
    };

    {
        const UniqueFd fork = openForkForWriting(path);
        ASSERT_TRUE(fork.valid());
        writer.shredFork(fork.get(), 5 * kChunk, true, c.fill);
    }
    engine.freeSpace().release();

    const std::string content = readFile(path);
    const auto done = static_cast<std::size_t>(c.chunksOverwritten * kChunk);
    EXPECT_TRUE(allBytes(content, 0x55, 0, done)) << "the chunk under way is finished";
    EXPECT_TRUE(allBytes(content, 0x11, done, static_cast<std::size_t>(5 * kChunk)))
        << "nothing after it is written";
    EXPECT_FALSE(engine.freeSpace().cancelRequested()) << "the request ends with the fill";
}

INSTANTIATE_TEST_SUITE_P(Cases, CancelDuringAFill,
                         ::testing::Values(CancelCase{"FillFileMidway", FillFile::Yes, 2, 2},
                                           CancelCase{"FillFileBeforehand", FillFile::Yes, 0, 1},
                                           CancelCase{"OtherFileMidway", FillFile::No, 2, 5},
                                           CancelCase{"OtherFileBeforehand", FillFile::No, 0, 5}),
                         [](const ::testing::TestParamInfo<CancelCase>& row) {
                             return std::string(row.param.name);
                         });

TEST_F(ForkWriterTest, CancelRequestWithoutARunningFillIsRefused) {
    EXPECT_FALSE(engine.requestFreeSpaceCancel()) << "no fill at all";
    std::string running;
    ASSERT_TRUE(engine.freeSpace().claim(dir.path(), running));
    EXPECT_FALSE(engine.requestFreeSpaceCancel()) << "the volume's treatment has begun, its fill has not";
    const auto first = engine.freeSpace().stepStarted();
    engine.freeSpace().stepEnded();
    engine.freeSpace().stepStarted();
    EXPECT_FALSE(engine.requestFreeSpaceCancel(first)) << "a question asked about a fill that has ended";
    EXPECT_TRUE(engine.requestFreeSpaceCancel());
    engine.freeSpace().release();
    EXPECT_FALSE(engine.freeSpace().cancelRequested());
}

// ---- a write the disk refuses ----

// Refuses chosen write attempts at chunks of the file, as a failing spot of a disk would, and
// records every write asked for. Attempts are counted per chunk, from 1.
class RefusingWrites final : public ForkWrites {
public:
    struct Refusal {
        std::int64_t chunk;
        int fromAttempt;
        int toAttempt;
    };
    struct Write {
        std::int64_t chunk;
        std::size_t bytes;
        bool refused;
    };
    explicit RefusingWrites(std::vector<Refusal> refusals) : refusals_(std::move(refusals)) {}

    int writeAt(int fork, const unsigned char* data, std::size_t n, std::int64_t offset) override {
        const std::int64_t chunk = offset / kChunk;
        const int attempt = ++attempts_[chunk];
        const bool refused = std::any_of(refusals_.begin(), refusals_.end(), [&](const Refusal& r) {
            return r.chunk == chunk && attempt >= r.fromAttempt && attempt <= r.toAttempt;
        });
        writes.push_back(Write{chunk, n, refused});
        return refused ? EIO : fileWrites().writeAt(fork, data, n, offset);
    }
    std::vector<Write> writes;

private:
    std::vector<Refusal> refusals_;
    std::map<std::int64_t, int> attempts_;
};

struct RefusalCase {
    const char* name;
    std::int64_t chunks;  // of the file
    std::vector<RefusingWrites::Refusal> refusals;
    std::int64_t failingChunk;
};

class RefusedWrite : public ForkWriterTest, public ::testing::WithParamInterface<RefusalCase> {};

// A write refused even in its small retry: that chunk still gets its remaining passes (each
// tried and retried), the chunks before it keep theirs, no chunk after it is written again, and
// a later write whose retry gets through does not make the fork carry on. The failure is in the
// run's report with the system's reason.
TEST_P(RefusedWrite, EndsTheForkAfterTheFailingChunkAndIsReported) {
    const RefusalCase& c = GetParam();
    const std::string path = dir / "data";
    makeFileOfSize(path, c.chunks * kChunk, 0x11);
    usePattern(5, 5);  // four passes a chunk
    run.report.entries.push_back(EntryReport{path, false, EntryResult::NotReached, {}});
    RefusingWrites disk(c.refusals);
    ForkWriter(engine, run, disk).shredForks(path, true);

    const auto firstRefused = std::find_if(disk.writes.begin(), disk.writes.end(),
                                           [](const RefusingWrites::Write& w) { return w.refused; });
    ASSERT_NE(firstRefused, disk.writes.end());
    EXPECT_EQ(firstRefused->chunk, c.failingChunk);
    for (auto w = firstRefused; w != disk.writes.end(); ++w)
        EXPECT_LE(w->chunk, c.failingChunk) << "a chunk after the failing one was written";
    // The first pass got through; the three others were each tried and retried in small pieces.
    const auto atFailing =
        std::count_if(disk.writes.begin(), disk.writes.end(),
                      [&](const RefusingWrites::Write& w) { return w.chunk == c.failingChunk; });
    EXPECT_EQ(atFailing, 1 + 3 * 2);
    for (std::int64_t before = 0; before < c.failingChunk; ++before) {
        EXPECT_EQ(std::count_if(disk.writes.begin(), disk.writes.end(),
                                [&](const RefusingWrites::Write& w) { return w.chunk == before; }),
                  4)
            << "chunk " << before << " keeps all its passes";
    }

    ASSERT_EQ(run.report.entries.back().problems.size(), 1u);
    const ShredProblem& problem = run.report.entries.back().problems.front();
    EXPECT_EQ(problem.path, path);
    EXPECT_EQ(problem.code, EIO);
    EXPECT_EQ(problem.reason, std::strerror(EIO));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedWrite,
    ::testing::Values(RefusalCase{"FirstChunkSecondPass", 4, {{0, 2, 1000}}, 0},
                      // Chunk 9's second pass is refused too, but its retry gets through.
                      RefusalCase{"LaterRetrySucceeds", 12, {{5, 2, 1000}, {9, 2, 2}}, 5}),
    [](const ::testing::TestParamInfo<RefusalCase>& row) { return std::string(row.param.name); });

// A standard committed on the main thread while a fork is written counts from the next chunk; the
// chunk whose count is already drawn keeps it (its later passes take the new tail patterns). Run
// with a real main thread, so the commit and the worker meet as they do in the application.
TEST_F(ForkWriterTest, StandardCommittedMeanwhileCountsFromTheNextChunk) {
    const std::string path = dir / "two";
    makeFileOfSize(path, 2 * kChunk, 0x11);
    usePattern(2, 2);  // one random pass, refilled after every pass

    test::QueuedMainThread mainLoop;
    ShreddingEngine threaded{EngineDependencies{*h.prefs, h.random, mainLoop, display, h.alerts,
                                                h.notifications, h.volumes, h.workspace}};
    display.onFields = [this](std::size_t n) {
        if (n == 1) h.set(SettingKey::DoDSanitize, 1);
    };
    std::thread worker([&] { ForkWriter(threaded, run).shredForks(path, true); });
    worker.join();

    // Fork's fill; chunk 1: count (1 pass), the DoD rule's random fill for its last pass, the
    // refill after it; chunk 2: count (3 passes: 0x55, 0xAA, random), a refill after each pass
    // and the rule's random fill for the last.
    EXPECT_EQ(drawsTaken(h.random, kRandomFill * 12),
              kRandomFill + 1 + 2 * kRandomFill + 1 + 4 * kRandomFill);
    const std::string content = readFile(path);
    ASSERT_EQ(content.size(), 262144u);
    EXPECT_FALSE(allBytes(content.substr(131072), 0x55) || allBytes(content.substr(131072), 0xAA));
    std::lock_guard l(display.m);
    for (const auto& id : display.fieldThreads) EXPECT_EQ(id, mainLoop.id());
    for (const auto& id : display.labelThreads) EXPECT_EQ(id, mainLoop.id());
}

// ---- what is never written ----

struct HostileItem {
    const char* name;
    bool needsRoot;
    // Makes dir/item (and dir/target where it points somewhere); may keep fds open in `keep`.
    std::function<void(const TempDir&, std::vector<UniqueFd>& keep)> make;
};

void PrintTo(const HostileItem& item, std::ostream* os) { *os << item.name; }

class HostileInput : public ForkWriterTest, public ::testing::WithParamInterface<HostileItem> {};

TEST_P(HostileInput, IsNeverOpenedAndTheRunGoesOn) {
    const HostileItem& item = GetParam();
    if (item.needsRoot) KORVANE_REQUIRE_ROOT();
    std::vector<UniqueFd> keep;
    item.make(dir, keep);
    struct stat before {};
    const bool existed = ::lstat((dir / "item").c_str(), &before) == 0;
    const std::string targetBefore = exists(dir / "target") ? readFile(dir / "target") : "";
    usePattern(2, 5);

    test::FolderWatch watch(dir.path());
    ASSERT_TRUE(watch.ok());
    // In a child with a deadline: a call that blocked would fail here instead of hanging.
    const auto status = test::runInChild([&] {
        writer.shredForks(dir / "item", true);
        return 0;
    });
    ASSERT_TRUE(status.has_value()) << "shredForks blocked";
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(watch.take(), std::vector<std::string>{}) << "nothing in the folder was opened";

    struct stat after {};
    EXPECT_EQ(::lstat((dir / "item").c_str(), &after) == 0, existed);
    if (existed) {
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_size, before.st_size);
    }
    if (exists(dir / "target")) {
        EXPECT_EQ(readFile(dir / "target"), targetBefore);
    }
    EXPECT_EQ(ForkWriter::forksSize(dir / "item"), S_ISREG(before.st_mode) ? before.st_size : 0);
}

std::string readTargetOfLink(const std::string& path) {
    char buf[4096];
    const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
    return n < 0 ? std::string() : std::string(buf, static_cast<std::size_t>(n));
}

INSTANTIATE_TEST_SUITE_P(
    Items, HostileInput,
    ::testing::Values(HostileItem{"missing", false, [](const TempDir&, std::vector<UniqueFd>&) {}},
                      HostileItem{"folder", false,
                                  [](const TempDir& d, std::vector<UniqueFd>&) {
                                      ::mkdir((d / "item").c_str(), 0700);
                                  }},
                      HostileItem{"fifo_without_reader", false,
                                  [](const TempDir& d, std::vector<UniqueFd>&) {
                                      ::mkfifo((d / "item").c_str(), 0600);
                                  }},
                      HostileItem{"fifo_with_reader", false,
                                  [](const TempDir& d, std::vector<UniqueFd>& keep) {
                                      ::mkfifo((d / "item").c_str(), 0600);
                                      keep.emplace_back(
                                          ::open((d / "item").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
                                  }},
                      HostileItem{"socket", false,
                                  [](const TempDir& d, std::vector<UniqueFd>& keep) {
                                      UniqueFd s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
                                      sockaddr_un addr{};
                                      addr.sun_family = AF_UNIX;
                                      const std::string p = d / "item";
                                      std::strncpy(addr.sun_path, p.c_str(), sizeof addr.sun_path - 1);
                                      ::bind(s.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
                                      ::listen(s.get(), 1);
                                      keep.push_back(std::move(s));
                                  }},
                      // The null device's numbers: harmless if it were written, but it must not even be
                      // opened.
                      HostileItem{"character_device", true,
                                  [](const TempDir& d, std::vector<UniqueFd>&) {
                                      ::mknod((d / "item").c_str(), S_IFCHR | 0600, makedev(1, 3));
                                  }},
                      HostileItem{"link_to_file", false,
                                  [](const TempDir& d, std::vector<UniqueFd>&) {
                                      makeFileOfSize(d / "target", 5000, 0x11);
                                      ::symlink((d / "target").c_str(), (d / "item").c_str());
                                  }},
                      HostileItem{"relative_link_to_file", false,
                                  [](const TempDir& d, std::vector<UniqueFd>&) {
                                      makeFileOfSize(d / "target", 5000, 0x11);
                                      ::symlink("target", (d / "item").c_str());
                                  }},
                      HostileItem{"link_to_folder", false,
                                  [](const TempDir& d, std::vector<UniqueFd>&) {
                                      ::mkdir((d / "folder").c_str(), 0700);
                                      ::symlink((d / "folder").c_str(), (d / "item").c_str());
                                  }},
                      HostileItem{
                          "dangling_link", false,
                          [](const TempDir& d,
                             std::vector<
                                 UniqueFd>&) { ::symlink((d / "nowhere").c_str(), (d / "item").c_str()); }},
                      // Its data is still named elsewhere: overwriting it would destroy a file the user kept.
                      HostileItem{"second_name_of_a_file", false,
                                  [](const TempDir& d, std::vector<UniqueFd>&) {
                                      makeFileOfSize(d / "target", 5000, 0x11);
                                      ::link((d / "target").c_str(), (d / "item").c_str());
                                  }}),
    [](const ::testing::TestParamInfo<HostileItem>& p) { return std::string(p.param.name); });

TEST_F(ForkWriterTest, DanglingLinkCreatesNothingAtItsTarget) {
    ASSERT_EQ(::symlink((dir / "nowhere").c_str(), (dir / "item").c_str()), 0);
    writer.shredForks(dir / "item", true);
    EXPECT_FALSE(exists(dir / "nowhere"));
    EXPECT_EQ(readTargetOfLink(dir / "item"), dir / "nowhere");
}

// The watch used above does see the writer at work on an ordinary file.
TEST_F(ForkWriterTest, WatchSeesAnOrdinaryFileOpenedAndWritten) {
    makeFileOfSize(dir / "item", 5000, 0x11);
    usePattern(2, 5);
    test::FolderWatch watch(dir.path());
    writer.shredForks(dir / "item", false);
    const auto events = watch.take();
    EXPECT_NE(std::find(events.begin(), events.end(), "OPEN item"), events.end());
    EXPECT_NE(std::find(events.begin(), events.end(), "MODIFY item"), events.end());
}

TEST(ForkOpen, FifoWithoutReaderFailsAtOnceInsteadOfBlocking) {
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    const auto status = test::runInChild(
        [&] {
            const int fd = ::open((dir / "fifo").c_str(), kForkOpenFlags);
            return fd < 0 && errno == ENXIO ? 0 : 1;
        },
        std::chrono::seconds(5));
    ASSERT_TRUE(status.has_value()) << "open blocked";
    EXPECT_EQ(*status, 0);
}

TEST(ForkOpen, RefusesWhatIsNotASingleNamedRegularFile) {
    TempDir dir;
    makeFileOfSize(dir / "file", 10);
    ASSERT_EQ(::symlink((dir / "file").c_str(), (dir / "link").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    EXPECT_TRUE(openForkForWriting(dir / "file").valid());
    EXPECT_FALSE(openForkForWriting(dir / "link").valid());
    const auto fifo = test::runInChild([&] { return openForkForWriting(dir / "fifo").valid() ? 1 : 0; },
                                       std::chrono::seconds(5));
    ASSERT_TRUE(fifo.has_value()) << "opening a FIFO blocked";
    EXPECT_EQ(*fifo, 0);
    EXPECT_FALSE(openForkForWriting(dir.path()).valid());
    EXPECT_FALSE(openForkForWriting(dir / "missing").valid());
    ASSERT_EQ(::link((dir / "file").c_str(), (dir / "second").c_str()), 0);
    EXPECT_FALSE(openForkForWriting(dir / "file").valid());
    EXPECT_EQ(errno, EMLINK);
}

// Root opens any file whatever its permission bits; the child gives up the capability that
// allows it, so the refused open is the one an ordinary user meets.
bool dropPermissionOverride() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
        const auto bit = 1u << (cap % 32);
        data[cap / 32].effective &= ~bit;
        data[cap / 32].permitted &= ~bit;
    }
    return ::syscall(SYS_capset, &header, data) == 0;
}

TEST_F(ForkWriterTest, FileWithoutWritePermissionIsLeftAlone) {
    const std::string path = dir / "readonly";
    makeFileOfSize(path, 5000, 0x11);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    usePattern(2, 5);
    const auto status = test::runInChild([&] {
        if (!dropPermissionOverride()) return 2;
        if (::open(path.c_str(), O_WRONLY | O_CLOEXEC) >= 0) return 3;  // the case would prove nothing
        writer.shredForks(path, true);
        return 0;
    });
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0);
    const std::string content = readFile(path);
    EXPECT_EQ(content.size(), 5000u);
    EXPECT_TRUE(allBytes(content, 0x11));
}

// ---- a full disk ----

// The overwrite needs no free space: a file that nearly fills its volume takes every pass.
TEST_F(ForkWriterTest, NearlyFullVolumeTakesEveryPassInPlace) {
    KORVANE_REQUIRE_ROOT();
    test::ScopedTmpfs fs(dir.path(), 1 << 20);
    ASSERT_TRUE(fs.mounted()) << fs.error();
    const std::string path = fs.path() + "/data";
    const std::int64_t size = 1000000;
    makeFileOfSize(path, size, 0x11);
    ASSERT_LT(test::freeBytes(fs.path()), 64 * 1024);
    usePattern(3, 5);
    run.mDeepPathSize = size;
    run.report.entries.push_back(EntryReport{path, false, EntryResult::NotReached, {}});

    writer.shredForks(path, true);

    const std::string content = readFile(path);
    EXPECT_EQ(static_cast<std::int64_t>(content.size()), size);
    EXPECT_TRUE(allBytes(content, 0x55));
    EXPECT_TRUE(run.report.entries.back().problems.empty());
    EXPECT_EQ(run.mDeepShreddedSize, size);
}

TEST_F(ForkWriterTest, FillOfAFullVolumeEndsAtTheFirstRefusedWrite) {
    KORVANE_REQUIRE_ROOT();
    test::ScopedTmpfs fs(dir.path(), 1 << 20);
    ASSERT_TRUE(fs.mounted()) << fs.error();
    const std::string path = fs.path() + "/FreeSpace.0";
    test::writeFile(path, "");
    usePattern(2, 6);
    {
        const UniqueFd fork = openForkForWriting(path);
        ASSERT_TRUE(fork.valid());
        writer.shredFork(fork.get(), std::int64_t{8} << 20, true, FillFile::Yes);
    }
    const std::string content = readFile(path);
    EXPECT_GE(content.size(), (std::size_t{1} << 20) - 4096) << "small pieces fill the last free blocks";
    EXPECT_TRUE(allBytes(content, 0xAA));
    EXPECT_LT(test::freeBytes(fs.path()), 4096);
}

}  // namespace
}  // namespace korvane
