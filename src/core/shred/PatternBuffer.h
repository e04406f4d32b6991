// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The pattern buffer that every write of a run comes from, and the code that says how it is
// filled. A pattern change always stores the code and then refills (setPattern); nothing else
// changes the buffer.
//
// A random fill takes its 65,536 values from the process-wide sequence at once, in order, but
// its bytes are made only when a write asks for them, and only as many as it writes: a pass over
// a 4 KiB file costs 2,048 values, not 65,536. What a fill holds follows from its description
// (PatternFill) alone, so a producer thread can make the same bytes ahead of the writer.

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

// What a fill put in the buffer: one byte value throughout, or the low 16 bits (little-endian) of
// the 65,536 values of the sequence that follow `start`.
struct PatternFill {
    bool random = false;
    unsigned char byte = 0;
    GlibcRandom::History start{};

    // The fill's first n bytes (n at most kChunkSize).
    void make(unsigned char* out, std::size_t n) const;
    friend bool operator==(const PatternFill&, const PatternFill&) = default;
};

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
    // What the buffer holds now.
    const PatternFill& fill() const { return fill_; }
    // The buffer's first n bytes (n at most kChunkSize), made now where they are not made yet.
    const unsigned char* bytes(std::size_t n);
    const unsigned char* data() { return bytes(kChunkSize); }

private:
    ProcessRandom& random_;
    std::uint32_t mOverwritePattern = 0;
    PatternFill fill_;               // all zeros before the first fill
    std::size_t made_ = kChunkSize;  // how many of the first bytes hold the fill
    GlibcRandom maker_;              // a random fill's values from made_ / 2 on
    // 65,537 16-bit words; only the first kChunkSize bytes are ever filled or written.
    alignas(4096) std::array<unsigned char, kChunkSize + 2> bytes_{};
};

}  // namespace korvane
