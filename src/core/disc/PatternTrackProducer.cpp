// SPDX-License-Identifier: GPL-3.0-or-later
#include "disc/PatternTrackProducer.h"

#include <algorithm>
#include <cstring>

namespace korvane {

namespace {
// The polynomial is applied MSB-first: the table and crcUpdate shift left and test bit 31.
constexpr std::uint32_t kPolynomial = 0x04C11DB7;
constexpr std::uint32_t kInitial = 0xFFFFFFFF;
// 2001-01-01 00:00:00 UTC in seconds since the Unix epoch.
constexpr std::chrono::seconds kReferenceDate{978307200};
// Values drawn per lock: a whole 2352-byte block in one go, and a bounded stack.
constexpr std::size_t kDrawChunk = 1176;
}  // namespace

// Only references to the settings and the generator are kept, so both must outlive the producer.
PatternTrackProducer::PatternTrackProducer(std::uint64_t lengthBlocks, VerificationType verification,
                                           const Preferences& prefs, ProcessRandom& random)
    : length_(lengthBlocks), verification_(verification), prefs_(prefs), random_(random) {}

void PatternTrackProducer::setUpClass(ProcessRandom& random, std::chrono::system_clock::time_point now) {
    // The seed is computed on every call, but the header says only the first call seeds the
    // generator.
    random.seedOnce(seedForTime(now));
    // Calling crcTable here builds the table before any burn thread first uses it.
    crcTable();
}

std::uint32_t PatternTrackProducer::seedForTime(std::chrono::system_clock::time_point now) {
    // Subtracted at the clock's own precision first, so that the truncation toward zero is
    // relative to 2001 and not to 1970; the generator takes the low 32 bits of the count.
    const auto since =
        std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch() - kReferenceDate);
    // The count can be negative for a time before 2001. Because the conversion to uint32_t is
    // modular, a count of -1 becomes 0xFFFFFFFF. A time 10.9 s after the reference gives 10.
    return static_cast<std::uint32_t>(since.count());
}

const std::array<std::uint32_t, 256>& PatternTrackProducer::crcTable() {
    // The table is a function-local static, so it is initialised once, on the first call, even
    // when several threads make that call.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            // Each entry is the register after shifting byte i through 8 rounds of MSB-first
            // division.
            std::uint32_t reg = i << 24;
            for (int bit = 0; bit < 8; ++bit) reg = (reg & 0x80000000u) ? (reg << 1) ^ kPolynomial : reg << 1;
            t[i] = reg;
        }
        return t;
    }();
    return table;
}

std::uint32_t PatternTrackProducer::crcUpdate(std::uint32_t reg, const unsigned char* data,
                                              std::size_t size) {
    const auto& table = crcTable();
    // Each byte is combined with the register's top byte, and that value indexes the table; this
    // is the table-driven form of the bit loop above.
    for (std::size_t i = 0; i < size; ++i) reg = (reg << 8) ^ table[(data[i] ^ (reg >> 24)) & 0xFF];
    return reg;
}

bool PatternTrackProducer::prepareTrack() {
    // The production checksum is reset to the initial register for each new burn of this producer.
    production_.store(kInitial, std::memory_order_release);
    return true;
}

std::uint32_t PatternTrackProducer::produceData(unsigned char* buffer, std::uint32_t length) {
    // The pattern is read on every call, so a changed setting takes effect from the next buffer
    // on.
    const auto pattern = static_cast<std::int32_t>(prefs_.value(SettingKey::OverwritePattern));
    const std::size_t words = length / 4;
    const std::size_t covered = words * 4;  // a tail of 1 to 3 bytes stays as the recorder gave it
    switch (pattern) {
        case 0:
        case 2:
            fillRandom(buffer, words);
            break;
        case 3:
            std::memset(buffer, 0x00, covered);
            break;
        case 4:
            std::memset(buffer, 0xFF, covered);
            break;
        case 5:
            std::memset(buffer, 0x55, covered);
            break;
        case 6:
            std::memset(buffer, 0xAA, covered);
            break;
        default:
            // Every value not listed here, including negative ones, leaves the buffer as it came.
            break;  // 1 names no pattern: the buffer goes out untouched
    }
    // The relaxed load followed by a release store assumes a single writer: the recorder's thread
    // calls produceData one buffer at a time.
    const auto reg = static_cast<std::uint32_t>(production_.load(std::memory_order_relaxed));
    // The CRC covers all `length` bytes, including an uncovered tail of 1 to 3 bytes, so
    // verification must read back the same length.
    production_.store(crcUpdate(reg, buffer, length), std::memory_order_release);
    return length;
}

void PatternTrackProducer::fillRandom(unsigned char* buffer, std::size_t words) {
    std::int32_t values[kDrawChunk];
    std::size_t word = words;  // the last word of the buffer is filled first
    while (word > 0) {
        // Each pass takes at most kDrawChunk / 2 = 588 words (2352 bytes) and draws two values per
        // word. For example, 1000 words take passes of 588 and 412.
        const std::size_t count = std::min(word, kDrawChunk / 2);
        random_.draw(values, 2 * count);
        for (std::size_t i = 0; i < count; ++i) {
            const auto r1 = static_cast<std::uint32_t>(values[2 * i]);
            const auto r2 = static_cast<std::uint32_t>(values[2 * i + 1]);
            // Each word is built from two draws, and its bytes are stored least significant first.
            const std::uint32_t v = (r1 << 4) + r2;
            unsigned char* out = buffer + 4 * (--word);
            out[0] = static_cast<unsigned char>(v);
            out[1] = static_cast<unsigned char>(v >> 8);
            out[2] = static_cast<unsigned char>(v >> 16);
            out[3] = static_cast<unsigned char>(v >> 24);
        }
    }
}

bool PatternTrackProducer::prepareTrackForVerification() {
    // This resets the read-back checksum independently of the production one, so verification can
    // be repeated.
    verification_sum_.store(kInitial, std::memory_order_release);
    return true;
}

bool PatternTrackProducer::verifyData(const unsigned char* buffer, std::uint32_t length) {
    const auto reg = static_cast<std::uint32_t>(verification_sum_.load(std::memory_order_relaxed));
    verification_sum_.store(crcUpdate(reg, buffer, length), std::memory_order_release);
    return true;
}

bool PatternTrackProducer::cleanupTrackAfterVerification() const {
    // This holds only if the read-back bytes equal the produced bytes in the same order and with
    // the same lengths.
    return verificationChecksum() == productionChecksum();
}

}  // namespace korvane
