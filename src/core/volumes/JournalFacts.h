// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a file system's journal is: whether the file system holding a path writes its metadata
// through a jbd2 journal (ext3, ext4), and how many blocks that journal has. Old copies of
// directory blocks, and so of names, stay in such a journal until it has wrapped.
//
// xfs writes its metadata through a log of its own, which keeps old copies the same way: its
// size comes from the file system's geometry, and how far it has gone from the log head the
// kernel shows in /sys/fs/xfs. tmpfs keeps everything in memory and has no journal; btrfs has
// none (copy-on-write trees and a log tree for fsync).

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Result.h"
#include "volumes/SystemRoots.h"

namespace korvane {

struct JournalRoots {
    SystemRoots system;
    std::string jbd2 = "/proc/fs/jbd2";  // one folder per journal, "<device>-<journal inode>"
    std::string xfs = "/sys/fs/xfs";     // one folder per mounted xfs, by device name
};

enum class JournalSize {
    Unknown,
    Superblock,        // the journal inode's size as the ext4 superblock keeps it: exact
    TransactionLimit,  // from the largest transaction jbd2 allows: an upper bound
};

struct JournalFacts {
    bool jbd2 = false;
    // An xfs log: blocks and blockSize count it in the log's 512-byte basic blocks, and
    // logHead names the file that tells where the kernel writes next ("cycle:block").
    bool xfsLog = false;
    std::string logHead;
    std::string fsType;
    std::string mountPoint;
    dev_t device = 0;            // st_dev of the file system
    std::int64_t blocks = 0;     // the whole journal in file-system blocks; 0 when unknown
    std::int64_t blockSize = 0;  // bytes per block; 0 when unknown
    JournalSize sizeFrom = JournalSize::Unknown;
};

// The journal of the file system that holds path (links in the path are followed: the question
// is where the names were written). An error only when the path or the mount table cannot be
// read; a file system without a jbd2 journal answers with jbd2 false.
Result<JournalFacts> journalOf(const std::string& path, const JournalRoots& roots = {});

// --- pieces, for tests ---

// Where an xfs log writes next, as /sys/fs/xfs/<device>/log/log_head_lsn says it: the number of
// times the log has gone round, and the basic block in it.
struct LogPosition {
    std::int64_t cycle = 0;
    std::int64_t block = 0;
};
std::optional<LogPosition> parseLogPosition(std::string_view text);
// Basic blocks written into a log of logBlocks between two positions.
inline std::int64_t logBlocksBetween(const LogPosition& from, const LogPosition& to, std::int64_t logBlocks) {
    return (to.cycle - from.cycle) * logBlocks + (to.block - from.block);
}
// The log's position now; nullopt when the file cannot be read.
std::optional<LogPosition> readLogPosition(const std::string& logHead);

// The "each up to N blocks" of a jbd2 info file's first line.
std::optional<std::int64_t> maxTransactionBlocks(std::string_view infoText);
// jbd2 caps a transaction at a fixed fraction of the journal: a third on the 6.x kernels
// measured here, a quarter on older ones. The larger journal of the two is the safe answer for
// a wrap that must cover it all.
inline std::int64_t journalBlocksFromMaxTransaction(std::int64_t maxTransaction) {
    return 4 * maxTransaction + 3;
}

struct Ext4Superblock {
    std::int64_t blockSize = 0;
    bool hasJournal = false;
    bool inlineData = false;         // small folders live inside their inode, not in a block
    std::uint32_t journalInode = 0;  // 0 with an external journal device
    std::int64_t journalBytes = 0;   // from the superblock's copy of the journal inode; 0 if absent
};
// The superblock as it lies at byte 1024 of the device; nullopt when it is not ext2/3/4.
std::optional<Ext4Superblock> parseExt4Superblock(const std::array<unsigned char, 1024>& bytes);

}  // namespace korvane
