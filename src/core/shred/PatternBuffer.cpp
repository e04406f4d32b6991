// SPDX-License-Identifier: GPL-3.0-or-later
#include "shred/PatternBuffer.h"

#include <cstring>

namespace korvane {

namespace {
constexpr std::size_t kRandomWords = kChunkSize / 2;  // one generator value per 16-bit word
}

void PatternBuffer::randomize() {
    switch (mOverwritePattern) {
        case kPatternDovrel:
        case kPatternRandom:
            random_.fillLow16(bytes_.data(), kRandomWords);
            return;
        case kPatternZeros:
            std::memset(bytes_.data(), 0x00, kChunkSize);
            return;
        case kPatternOnes:
            std::memset(bytes_.data(), 0xFF, kChunkSize);
            return;
        case kPattern55:
            std::memset(bytes_.data(), 0x55, kChunkSize);
            return;
        case kPatternAA:
            std::memset(bytes_.data(), 0xAA, kChunkSize);
            return;
        default:
            // Code 1 and 7 upwards have no fill of their own: the buffer keeps what it holds.
            return;
    }
}

}  // namespace korvane
