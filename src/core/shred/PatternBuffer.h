// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The pattern buffer that every write of a run comes from, and the code that says how it is
// filled. A pattern change always stores the code and then refills (setPattern); nothing else
// changes the buffer.

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/ProcessRandom.h"

namespace korvane {

inline constexpr std::size_t kChunkSize = 131072;  // bytes filled and written per chunk

// Pattern codes: positions of the "OverwritePattern" list.
inline constexpr std::uint32_t kPatternDovrel = 0;
inline constexpr std::uint32_t kPatternRandom = 2;
inline constexpr std::uint32_t kPatternZeros = 3;
inline constexpr std::uint32_t kPatternOnes = 4;
inline constexpr std::uint32_t kPattern55 = 5;
inline constexpr std::uint32_t kPatternAA = 6;

class PatternBuffer {
public:
    explicit PatternBuffer(ProcessRandom& random) : random_(random) {}

    void setPattern(std::uint32_t code) {
        mOverwritePattern = code;
        randomize();
    }
    // Fills the buffer by the current code: 0 and 2 random, 3..6 a byte value, others no fill.
    void randomize();
    std::uint32_t pattern() const { return mOverwritePattern; }
    const unsigned char* data() const { return bytes_.data(); }

private:
    ProcessRandom& random_;
    std::uint32_t mOverwritePattern = 0;
    // 65,537 16-bit words; only the first kChunkSize bytes are ever filled or written.
    alignas(4096) std::array<unsigned char, kChunkSize + 2> bytes_{};
};

}  // namespace korvane
