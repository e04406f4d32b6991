// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a file system's journal is: whether the file system holding a path writes its metadata
// through a jbd2 journal (ext3, ext4), and how many blocks that journal has. Old copies of
// directory blocks, and so of names, stay in such a journal until it has wrapped.
//
// tmpfs keeps everything in memory and has no journal. xfs has a metadata log of its own and
// btrfs none at all (copy-on-write trees and a log tree for fsync); neither is a jbd2 journal,
// and neither is reported as one.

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
};

enum class JournalSize {
    Unknown,
    Superblock,        // the journal inode's size as the ext4 superblock keeps it: exact
    TransactionLimit,  // from the largest transaction jbd2 allows: an upper bound
};

struct JournalFacts {
    bool jbd2 = false;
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
