#include "platform/ProcessRandom.h"

#include <algorithm>

namespace korvane {

namespace {
constexpr std::size_t kDegree = 31;
constexpr std::size_t kSeparation = 3;
constexpr int kDiscarded = 310;  // glibc throws away ten rounds of the table after seeding
}  // namespace

void GlibcRandom::reseed(std::uint32_t seed) {
    // glibc keeps the seed in a signed 32-bit word; a seed of 0 would leave the table all zero.
    if (seed == 0) seed = 1;
    auto word = static_cast<std::int32_t>(seed);
    r_[0] = seed;
    for (std::size_t i = 1; i < kDegree; ++i) {
        // 16807 * word mod (2^31 - 1) by Schrage's method, exactly as glibc computes it
        // (including its treatment of a negative first word).
        const std::int64_t hi = word / 127773;
        const std::int64_t lo = word % 127773;
        word = static_cast<std::int32_t>(16807 * lo - 2836 * hi);
        if (word < 0) word += 2147483647;
        r_[i] = static_cast<std::uint32_t>(word);
    }
    f_ = kSeparation;
    b_ = 0;
    for (int i = 0; i < kDiscarded; ++i) next();
}

void GlibcRandom::fillLow16(unsigned char* out, std::size_t n) {
    // The ring of 31 words is unrolled into a straight history x[] (oldest first), so that
    // x[i] = x[i-31] + x[i-3] runs without wrap-around tests or modulo; only every block's last
    // 31 words move back to the front.
    constexpr std::size_t kBlock = 4096;
    std::uint32_t x[kDegree + kBlock];
    for (std::size_t j = 0; j < kDegree; ++j) x[j] = r_[(f_ + j) % kDegree];

    while (n > 0) {
        const std::size_t m = std::min(n, kBlock);
        for (std::size_t i = 0; i < m; ++i) {
            const std::uint32_t v = x[i] + x[i + kDegree - kSeparation];
            x[i + kDegree] = v;
            out[2 * i] = static_cast<unsigned char>(v >> 1);
            out[2 * i + 1] = static_cast<unsigned char>(v >> 9);
        }
        std::copy(x + m, x + m + kDegree, x);
        out += 2 * m;
        n -= m;
    }

    // Back into the ring with the front pointer at 0; the rear pointer stays 3 behind it.
    std::copy(x, x + kDegree, r_.begin());
    f_ = 0;
    b_ = kDegree - kSeparation;
}

}  // namespace korvane
