// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where a file holds data: what an overwrite covers. Holes hold nothing of the file (they read as
// zeros and own no blocks), so a sparse file's overwrite writes its data regions only, never
// allocating blocks for its holes: a file of 100 GiB with 56 KB of data costs 56 KB a pass, not
// a full disk. Nothing past the length the run found is written either; the bytes between the
// last one and the end of its block are written by the kernel with that block (zeros past the
// end), so the block's slack is covered without lengthening the file.

#include <sys/types.h>

#include <cstdint>

namespace korvane {

struct ByteRange {
    std::int64_t from = 0;
    std::int64_t to = 0;  // past the last byte
    std::int64_t size() const { return to - from; }
};

// The data regions of an open file below `length`, one after the other, as the file system
// reports them (SEEK_DATA, SEEK_HOLE). Where it cannot tell them (or fails to), the rest of the
// length is one region: a hole written costs a block, data missed would survive.
class DataRegions {
public:
    DataRegions(int fd, std::int64_t length) : fd_(fd), length_(length) {}
    // The next region, or false when there is none.
    bool next(ByteRange& region);

private:
    int fd_;
    std::int64_t length_;
    std::int64_t at_ = 0;
    bool whole_ = false;  // no holes to be told: everything up to the length is data
};

}  // namespace korvane
