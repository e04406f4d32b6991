// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one pseudo-random sequence of the process: pattern data, pass counts, file names and
// disc track data all draw from it. It yields exactly glibc's random() sequence (the unseeded
// start equals srandom(1)) without sharing glibc's own state, which any library in the
// process could move on. The lock is taken once per call, so a whole buffer fill is one lock.
//
// The recurrence is linear, so the sequence can also be moved on without making its values: a
// pattern fill takes its values at once, in order (reserve), and whoever writes them makes them
// later from where they start, on any thread, and only as many as it writes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace korvane {

// glibc's TYPE_3 additive generator (degree 31, separation 3).
class GlibcRandom {
public:
    // The whole state of the generator: its last 31 words, oldest first. The values that follow
    // depend on nothing else.
    using History = std::array<std::uint32_t, 31>;

    explicit GlibcRandom(std::uint32_t seed = 1) { reseed(seed); }
    // Continues the sequence from where `from` was taken.
    explicit GlibcRandom(const History& from);
    void reseed(std::uint32_t seed);
    History history() const;
    // Moves the sequence n values on without making them: one product of the history with a
    // power of the recurrence's step per set bit of n (961 multiplications each), instead of n
    // values.
    void skip(std::uint32_t n);
    std::int32_t next() {
        const std::uint32_t v = r_[f_] += r_[b_];
        if (++f_ == 31) f_ = 0;
        if (++b_ == 31) b_ = 0;
        return static_cast<std::int32_t>(v >> 1);
    }
    // n values, each stored as its low 16 bits in little-endian order (out holds 2n bytes).
    void fillLow16(unsigned char* out, std::size_t n);

private:
    std::array<std::uint32_t, 31> r_{};
    std::size_t f_ = 3;
    std::size_t b_ = 0;
};

class ProcessRandom {
public:
    std::int32_t next() {
        std::lock_guard lock(mutex_);
        return gen_.next();
    }
    void fillLow16(unsigned char* out, std::size_t n) {
        std::lock_guard lock(mutex_);
        gen_.fillLow16(out, n);
    }
    // Takes the next n values for whoever makes them later (GlibcRandom from the history given):
    // the sequence moves on as if they had been drawn, in the order of the calls.
    GlibcRandom::History reserve(std::uint32_t n) {
        std::lock_guard lock(mutex_);
        const GlibcRandom::History start = gen_.history();
        gen_.skip(n);
        return start;
    }
    // n successive values, under one lock.
    void draw(std::int32_t* out, std::size_t n) {
        std::lock_guard lock(mutex_);
        for (std::size_t i = 0; i < n; ++i) out[i] = gen_.next();
    }
    // srandom(): restarts the sequence from the seed (tests seed it explicitly).
    void seed(std::uint32_t s) {
        std::lock_guard lock(mutex_);
        gen_.reseed(s);
    }
    // The disc track producer's seeding: only the first call reseeds; answers whether it did.
    bool seedOnce(std::uint32_t s) {
        std::lock_guard lock(mutex_);
        if (trackSeeded_) return false;
        trackSeeded_ = true;
        gen_.reseed(s);
        return true;
    }
    // Seeds the sequence from the kernel's entropy, so that no two processes write the same
    // pattern data or give the same names. Front ends call it once at start-up; the sequence
    // itself stays glibc's. Answers the seed (for a test to follow the sequence).
    std::uint32_t seedFromSystem();

private:
    std::mutex mutex_;
    GlibcRandom gen_;
    bool trackSeeded_ = false;
};

}  // namespace korvane
