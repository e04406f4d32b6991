// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The pattern track's producer (older name: PatternTrackProducer).
//
// The data of the pattern track: every buffer the recorder asks for is filled with the overwrite
// pattern of the settings ("OverwritePattern", read afresh per buffer), and a CRC-32/MPEG-2 over
// everything produced lets data read back be checked against it.
//
// The recorder calls a producer from its own thread. A producer's fields belong to its one burn;
// the CRC table is read-only once built; draws from the process's generator take its lock.

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "platform/ProcessRandom.h"
#include "settings/Preferences.h"

namespace korvane {

enum class VerificationType {
    None,     // no read-back check (the disc shredder's choice)
    Checksum  // the data read back is checked against the production checksum
};

class PatternTrackProducer {
public:
    // lengthBlocks: how many blocks the track holds.
    PatternTrackProducer(std::uint64_t lengthBlocks, VerificationType verification, const Preferences& prefs,
                         ProcessRandom& random);

    std::uint64_t length() const { return length_; }
    VerificationType verificationType() const { return verification_; }

    // --- burn ---
    bool prepareTrack();  // resets the production checksum
    // Fills the buffer with the pattern and answers how many bytes it produced: always `length`.
    std::uint32_t produceData(unsigned char* buffer, std::uint32_t length);
    void cleanupTrackAfterBurn() {}

    // --- verification (only for a track that asks for it) ---
    bool prepareTrackForVerification();
    bool verifyData(const unsigned char* buffer, std::uint32_t length);
    // True when everything read back has the checksum of everything produced.
    bool cleanupTrackAfterVerification() const;

    std::uint64_t productionChecksum() const { return production_.load(std::memory_order_acquire); }
    std::uint64_t verificationChecksum() const { return verification_sum_.load(std::memory_order_acquire); }

    // --- class-wide ---
    // Seeds the process's generator from `now` the first time a disc track is built with it;
    // every later call does nothing, so successive burns continue one stream.
    static void setUpClass(ProcessRandom& random,
                           std::chrono::system_clock::time_point now = std::chrono::system_clock::now());
    // Whole seconds since 2001-01-01 00:00:00 UTC, truncated toward zero, as the seed takes them.
    static std::uint32_t seedForTime(std::chrono::system_clock::time_point now);
    static const std::array<std::uint32_t, 256>& crcTable();
    // CRC-32/MPEG-2 register after `size` more bytes (start from 0xFFFFFFFF; no final XOR).
    static std::uint32_t crcUpdate(std::uint32_t reg, const unsigned char* data, std::size_t size);

private:
    void fillRandom(unsigned char* buffer, std::size_t words);

    std::uint64_t length_;
    VerificationType verification_;
    const Preferences& prefs_;
    ProcessRandom& random_;
    std::atomic<std::uint64_t> production_{0xFFFFFFFFu};
    std::atomic<std::uint64_t> verification_sum_{0xFFFFFFFFu};
};

}  // namespace korvane
