// SPDX-License-Identifier: GPL-3.0-or-later
#include "shred/PatternBuffer.h"

#include <cstring>

namespace korvane {

namespace {
constexpr std::size_t kRandomWords = kChunkSize / 2;  // one generator value per 16-bit word
}

void PatternFill::make(unsigned char* out, std::size_t n) const {
    if (!random) {
        std::memset(out, byte, n);
        return;
    }
    GlibcRandom maker(start);
    maker.fillLow16(out, n / 2);
    if (n % 2 != 0) out[n - 1] = static_cast<unsigned char>(maker.next());
}

void PatternBuffer::randomize() {
    switch (mOverwritePattern) {
        case kPatternDovrel:
        case kPatternRandom:
            fill_ = PatternFill{true, 0, random_.reserve(kRandomWords)};
            maker_ = GlibcRandom(fill_.start);
            break;
        case kPatternZeros:
            fill_ = PatternFill{false, 0x00, {}};
            break;
        case kPatternOnes:
            fill_ = PatternFill{false, 0xFF, {}};
            break;
        case kPattern55:
            fill_ = PatternFill{false, 0x55, {}};
            break;
        case kPatternAA:
            fill_ = PatternFill{false, 0xAA, {}};
            break;
        default:
            // Code 1 and 7 upwards have no fill of their own: the buffer keeps what it holds.
            return;
    }
    made_ = 0;
}

const unsigned char* PatternBuffer::bytes(std::size_t n) {
    if (n > made_) {
        if (fill_.random) {
            // Whole 16-bit words, each from the next value of the fill's own part of the sequence.
            const std::size_t words = (n - made_ + 1) / 2;
            maker_.fillLow16(bytes_.data() + made_, words);
            made_ += 2 * words;
        } else {
            std::memset(bytes_.data() + made_, fill_.byte, n - made_);
            made_ = n;
        }
    }
    return bytes_.data();
}

}  // namespace korvane
