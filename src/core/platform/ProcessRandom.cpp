// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ProcessRandom.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korvane {

namespace {
constexpr std::size_t kDegree = 31;
constexpr std::size_t kSeparation = 3;
constexpr int kDiscarded = 310;  // glibc throws away ten rounds of the table after seeding

// One step of the recurrence as a matrix over the integers mod 2^32, acting on the history
// (oldest word first): every word moves one place towards the front, and the new last word is
// the old first plus the old third from last.
using Step = std::array<std::array<std::uint32_t, kDegree>, kDegree>;
using History = GlibcRandom::History;

Step product(const Step& a, const Step& b) {
    Step c{};
    for (std::size_t i = 0; i < kDegree; ++i) {
        for (std::size_t k = 0; k < kDegree; ++k) {
            const std::uint32_t x = a[i][k];
            if (x == 0) continue;
            for (std::size_t j = 0; j < kDegree; ++j) c[i][j] += x * b[k][j];
        }
    }
    return c;
}

History applied(const Step& m, const History& h) {
    History out{};
    for (std::size_t i = 0; i < kDegree; ++i) {
        std::uint32_t sum = 0;
        for (std::size_t j = 0; j < kDegree; ++j) sum += m[i][j] * h[j];
        out[i] = sum;
    }
    return out;
}

// The step raised to 1, 2, 4, ..., 2^31: made once, on first use (about a millisecond).
const std::array<Step, 32>& stepPowers() {
    static const std::unique_ptr<const std::array<Step, 32>> powers = [] {
        auto p = std::make_unique<std::array<Step, 32>>();
        Step& one = (*p)[0];
        for (std::size_t i = 0; i + 1 < kDegree; ++i) one[i][i + 1] = 1;
        one[kDegree - 1][0] = 1;
        one[kDegree - 1][kDegree - kSeparation] = 1;
        for (std::size_t k = 1; k < p->size(); ++k) (*p)[k] = product((*p)[k - 1], (*p)[k - 1]);
        return p;
    }();
    return *powers;
}

}  // namespace

GlibcRandom::GlibcRandom(const History& from) : r_(from), f_(0), b_(kDegree - kSeparation) {}

GlibcRandom::History GlibcRandom::history() const {
    History h;
    for (std::size_t j = 0; j < kDegree; ++j) h[j] = r_[(f_ + j) % kDegree];
    return h;
}

void GlibcRandom::skip(std::uint32_t n) {
    // A short way is quicker stepped than multiplied.
    if (n < kDegree * kDegree) {
        for (; n > 0; --n) next();
        return;
    }
    History h = history();
    const auto& powers = stepPowers();
    for (std::size_t bit = 0; n != 0; ++bit, n >>= 1)
        if ((n & 1) != 0) h = applied(powers[bit], h);
    r_ = h;
    f_ = 0;
    b_ = kDegree - kSeparation;
}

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

std::uint32_t ProcessRandom::seedFromSystem() {
    std::uint32_t s = 0;
    ssize_t got = 0;
    do {
        got = ::getrandom(&s, sizeof s, 0);
    } while (got < 0 && errno == EINTR);
    // getrandom blocks until the pool is ready and cannot fail otherwise on the kernels we run
    // on; should it, the clock still keeps processes apart.
    if (got != static_cast<ssize_t>(sizeof s))
        s = static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    seed(s);
    return s;
}

void GlibcRandom::fillLow16(unsigned char* out, std::size_t n) {
    // The ring of 31 words is unrolled into a straight history x[] (oldest first), so that
    // x[i] = x[i-31] + x[i-3] runs without wrap-around tests or modulo; only each block's last 31
    // words move back to the front. The words are made first and narrowed to 16 bits afterwards,
    // so that neither loop waits on the other's stores.
    constexpr std::size_t kBlock = 4095;  // a multiple of 3: the step below makes three at a time
    alignas(16) std::uint32_t x[kDegree + kBlock + 4];
    for (std::size_t j = 0; j < kDegree; ++j) x[j] = r_[(f_ + j) % kDegree];
    x[kDegree] = 0;  // the spare lane of the first step reads it; its result is overwritten

    while (n > 0) {
        const std::size_t m = std::min(n, kBlock);
        std::size_t i = 0;
#if defined(__SSE2__)
        // Each new word depends on the one three places back, so three words are independent:
        // they ride in one register (the fourth lane is spare and its store is overwritten by the
        // next step).
        __m128i last3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + kDegree - kSeparation));
        for (; i + 3 <= m; i += 3) {
            last3 = _mm_add_epi32(last3, _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(x + i + kDegree), last3);
        }
#endif
        for (; i < m; ++i) x[i + kDegree] = x[i] + x[i + kDegree - kSeparation];

        std::size_t k = 0;
#if defined(__SSE2__)
        for (; k + 8 <= m; k += 8) {
            __m128i a = _mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x + kDegree + k)), 1);
            __m128i b =
                _mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x + kDegree + k + 4)), 1);
            // Sign-extending the low halves lets the saturating pack keep them exactly.
            a = _mm_srai_epi32(_mm_slli_epi32(a, 16), 16);
            b = _mm_srai_epi32(_mm_slli_epi32(b, 16), 16);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * k), _mm_packs_epi32(a, b));
        }
#endif
        for (; k < m; ++k) {
            const std::uint32_t v = x[kDegree + k] >> 1;
            out[2 * k] = static_cast<unsigned char>(v);
            out[2 * k + 1] = static_cast<unsigned char>(v >> 8);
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
