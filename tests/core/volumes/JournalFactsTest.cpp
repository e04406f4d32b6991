// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <utility>

#include "support/ScopedTmpfs.h"
#include "support/TempDir.h"
#include "support/TestVolume.h"
#include "volumes/JournalFacts.h"

namespace korvane {
namespace {

using test::TempDir;

TEST(JournalFacts, MaxTransactionIsReadFromTheInfoFilesFirstLine) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> blocks;
    };
    const Case cases[] = {
        {"0 transactions (0 requested), each up to 341 blocks\n", 341},
        {"1 transactions (1 requested), each up to 5461 blocks\naverage: \n  0ms waiting for transaction\n",
         5461},
        {"each up to 7 blocks", 7},
        {"each up to 0 blocks\n", std::nullopt},
        {"each up to many blocks\n", std::nullopt},
        {"each up to 12 pages\n", std::nullopt},
        {"\neach up to 12 blocks\n", std::nullopt},  // only the first line says it
        {"", std::nullopt},
    };
    // The text is streamed after each check so a failure names its case; a count comes back only
    // for a first line with "each up to N blocks" and N above zero.
    for (const Case& c : cases) EXPECT_EQ(maxTransactionBlocks(c.text), c.blocks) << c.text;
}

TEST(JournalFacts, TheSizeFromTheTransactionLimitCoversTheJournalOnEitherKernel) {
    // Measured: 1024, 4096, 8192 and 65536 journal blocks give 341, 1365, 2730 and 21845 (a
    // third); older kernels allow a quarter.
    for (const std::int64_t journal : {1024, 4096, 8192, 65536}) {
        // Each journal is divided by three and by four to stand for the limit either kernel
        // reports, and the estimate must reach the journal yet stay within a third over plus 3
        // blocks. For 1024 blocks, a third gives 341, and 341 × 3 is only 1023, so the estimate
        // has to round up. A quarter gives 256. Both must map into 1024 to 1368, since 1024 × 4 /
        // 3 + 3 = 1368.
        for (const std::int64_t share : {3, 4}) {
            const std::int64_t estimate = journalBlocksFromMaxTransaction(journal / share);
            EXPECT_GE(estimate, journal);
            EXPECT_LE(estimate, journal * 4 / 3 + 3);
        }
    }
}

// Images made by mkfs.ext4 in a plain file (no mount, no root): the superblock as it lies there.
std::optional<Ext4Superblock> superblockOfNewImage(const TempDir& dir, const std::string& options) {
    // Every call uses the same image name, so the old image is unlinked first and each mkfs run
    // starts from a new 32 MiB sparse file.
    const std::string image = dir / "sb.img";
    ::unlink(image.c_str());
    // The options go into the shell line unquoted so they split into separate mkfs arguments; mkfs
    // output is thrown away and only the exit status counts.
    const std::string cmd =
        "truncate -s 32M '" + image + "' && mkfs.ext4 -q -F " + options + " '" + image + "' >/dev/null 2>&1";
    // A missing mkfs.ext4 or a rejected option gives a nonzero status and so nothing, which the
    // caller's ASSERT_TRUE reports with the options.
    if (std::system(cmd.c_str()) != 0) return std::nullopt;
    std::array<unsigned char, 1024> bytes{};
    const int fd = ::open(image.c_str(), O_RDONLY | O_CLOEXEC);
    // The primary ext4 superblock is the 1024 bytes at offset 1024; a failed open or a short read
    // gives nothing rather than a parse of the zeroed buffer.
    const bool read = fd >= 0 && ::pread(fd, bytes.data(), bytes.size(), 1024) == 1024;
    if (fd >= 0) ::close(fd);
    return read ? parseExt4Superblock(bytes) : std::nullopt;
}

TEST(JournalFacts, SuperblockGivesBlockSizeJournalSizeAndFeatures) {
    TempDir dir;
    struct Case {
        const char* options;
        std::int64_t blockSize;
        bool journal;
        std::int64_t journalBytes;
        bool inlineData;
    };
    // The -J size= values are in MiB, so size=4 expects 4 << 20 bytes; an image made without
    // has_journal expects a journal size of 0.
    const Case cases[] = {
        {"-b 1024 -J size=4", 1024, true, 4 << 20, false},
        {"-b 4096 -J size=8", 4096, true, 8 << 20, false},
        {"-b 4096 -O ^has_journal", 4096, false, 0, false},
        {"-b 4096 -J size=4 -O inline_data", 4096, true, 4 << 20, true},
    };
    for (const Case& c : cases) {
        const auto sb = superblockOfNewImage(dir, c.options);
        ASSERT_TRUE(sb) << c.options;
        EXPECT_EQ(sb->blockSize, c.blockSize) << c.options;
        EXPECT_EQ(sb->hasJournal, c.journal) << c.options;
        EXPECT_EQ(sb->journalBytes, c.journalBytes) << c.options;
        EXPECT_EQ(sb->inlineData, c.inlineData) << c.options;
        if (c.journal) {
            // Inode 8 is checked only for journalled images, since it is the inode the ext4 format
            // keeps for the journal.
            EXPECT_EQ(sb->journalInode, 8u) << c.options;
        }
    }
    std::array<unsigned char, 1024> zeros{};
    EXPECT_FALSE(parseExt4Superblock(zeros)) << "no ext magic";
}

TEST(JournalFacts, MountedExt4HasItsJournalFoundWithAndWithoutTheSuperblock) {
    KORVANE_REQUIRE_ROOT();
    struct Case {
        const char* name;
        test::VolumeSpec spec;
        std::int64_t journalBlocks;
        std::int64_t blockSize;
    };
    // The expected blocks are journal bytes over block size: 4 MiB / 1024 = 4096 and 64 MiB / 4096
    // = 16384, while the fast-commit case is 8 MiB / 4096 = 2048 plus its 16.
    const Case cases[] = {
        {"1 KiB blocks", {.bytes = 32LL << 20, .blockSize = 1024, .journalBytes = 4LL << 20}, 4096, 1024},
        {"4 KiB blocks", {.bytes = 160LL << 20, .blockSize = 4096, .journalBytes = 64LL << 20}, 16384, 4096},
        // dumpe2fs: 2064 "Total journal blocks", 16 of them the fast-commit area.
        {"fast commit",
         {.bytes = 64LL << 20,
          .blockSize = 4096,
          .journalBytes = 8LL << 20,
          .mkfsOptions = {"-O", "fast_commit"}},
         2064,
         4096},
    };
    for (const Case& c : cases) {
        TempDir dir;
        test::TestVolume vol(dir.path(), c.spec);
        KORVANE_REQUIRE_VOLUME(vol);
        // A path inside the mount, not the mount point, checks that journalOf finds the mount
        // holding it and reports that mount's own mount point.
        const std::string inside = vol.path() + "/lost+found";

        const auto exact = journalOf(inside);
        ASSERT_TRUE(exact) << exact.error().message;
        EXPECT_TRUE(exact.value().jbd2);
        EXPECT_EQ(exact.value().fsType, "ext4");
        EXPECT_EQ(exact.value().mountPoint, vol.path());
        EXPECT_EQ(exact.value().sizeFrom, JournalSize::Superblock);
        EXPECT_EQ(exact.value().blocks, c.journalBlocks) << c.name;
        EXPECT_EQ(exact.value().blockSize, c.blockSize);

        // As an ordinary user: no device to read, only jbd2's statistics.
        JournalRoots noDevices;
        // Pointing the device folder at a path that does not exist leaves no device to open, so
        // the size has to come from the transaction limit instead of the superblock.
        noDevices.system.dev = dir / "no-dev";
        const auto bound = journalOf(inside, noDevices);
        ASSERT_TRUE(bound);
        EXPECT_TRUE(bound.value().jbd2);
        EXPECT_EQ(bound.value().sizeFrom, JournalSize::TransactionLimit);
        // The fallback is held to the same bounds as the estimate test: for 4096 journal blocks,
        // anything from 4096 to 5464.
        EXPECT_GE(bound.value().blocks, c.journalBlocks) << c.name;
        EXPECT_LE(bound.value().blocks, c.journalBlocks * 4 / 3 + 3) << c.name;
        EXPECT_EQ(bound.value().blockSize, c.blockSize);
    }
}

TEST(JournalFacts, FileSystemsWithoutAJbd2JournalSayNone) {
    KORVANE_REQUIRE_ROOT();
    TempDir dir;
    test::TestVolume noJournal(dir.path(), {.bytes = 16LL << 20, .journal = false});
    KORVANE_REQUIRE_VOLUME(noJournal);
    test::ScopedTmpfs tmpfs(dir.path(), 1 << 20);
    ASSERT_TRUE(tmpfs.mounted());
    // An ext4 volume made without a journal and a tmpfs both give a successful answer with jbd2
    // false and zero blocks; only a path that does not exist is an error.
    for (const std::string& path : {noJournal.path(), tmpfs.path()}) {
        const auto facts = journalOf(path);
        ASSERT_TRUE(facts) << path;
        EXPECT_FALSE(facts.value().jbd2) << path;
        EXPECT_EQ(facts.value().blocks, 0) << path;
    }
    EXPECT_FALSE(journalOf(dir / "missing"));
}

// logBlocksBetween counts whole cycles times the log size plus the block difference, so from {1,
// 90} to {2, 95} in a 100-block log it is (2 − 1) × 100 + (95 − 90) = 105.
TEST(JournalFacts, AnXfsLogsPositionIsReadAsCycleAndBlock) {
    struct Row {
        const char* text;
        std::optional<std::pair<std::int64_t, std::int64_t>> position;
    };
    // Positions are "cycle:block" with a trailing newline allowed; an empty side or a side that is
    // not a number gives nothing.
    const Row rows[] = {
        {"1:2\n", std::pair<std::int64_t, std::int64_t>{1, 2}},
        {"17:131070", std::pair<std::int64_t, std::int64_t>{17, 131070}},
        {"", std::nullopt},
        {"3:", std::nullopt},
        {":4", std::nullopt},
        {"x:1", std::nullopt},
    };
    for (const Row& row : rows) {
        const auto p = parseLogPosition(row.text);
        ASSERT_EQ(p.has_value(), row.position.has_value()) << row.text;
        if (p) {
            EXPECT_EQ(std::make_pair(p->cycle, p->block), *row.position) << row.text;
        }
    }
    // Once round a log of 100 blocks and 5 more.
    EXPECT_EQ(logBlocksBetween({1, 90}, {2, 95}, 100), 105);
}

// xfs's log: its size from the geometry, where it writes from the kernel.
TEST(JournalFacts, MountedXfsHasItsLogFound) {
    KORVANE_REQUIRE_ROOT();
    TempDir dir;
    test::TestVolume xfs(dir.path(), {.kind = test::FsKind::Xfs, .bytes = 320LL << 20});
    KORVANE_REQUIRE_VOLUME(xfs);
    const auto facts = journalOf(xfs.path());
    ASSERT_TRUE(facts);
    EXPECT_FALSE(facts.value().jbd2);
    EXPECT_TRUE(facts.value().xfsLog);
    // On a 320 MiB volume the log's blocks times its block size must come to 64 MiB, and the head
    // position read from the kernel must parse.
    EXPECT_EQ(facts.value().blocks * facts.value().blockSize, 64LL << 20);  // mkfs.xfs's least
    EXPECT_TRUE(readLogPosition(facts.value().logHead));
}

}  // namespace
}  // namespace korvane
