// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "DiscTestSupport.h"
#include "disc/PatternTrackProducer.h"

namespace korvane {
namespace {

using test::PatternSetting;
using Bytes = std::vector<unsigned char>;

// One raw CD block, the buffer size most of these tests produce.
constexpr std::uint32_t kBlock = 2352;

// The buffer is filled with a marker byte first, so bytes the producer leaves alone stay visible.
// produceData must report the whole size as produced.
Bytes produce(PatternTrackProducer& producer, std::size_t size, unsigned char before = 0xEE) {
    Bytes buffer(size, before);
    EXPECT_EQ(producer.produceData(buffer.data(), static_cast<std::uint32_t>(size)), size);
    return buffer;
}

// CRC-32/MPEG-2 bit by bit, straight from its definition, against which the table is checked.
std::uint32_t crcBitwise(const Bytes& data) {
    // Starts from all ones, feeds each byte into the top eight bits, and shifts MSB-first with
    // polynomial 0x04C11DB7. There is no final inversion.
    std::uint32_t reg = 0xFFFFFFFF;
    for (unsigned char byte : data) {
        reg ^= static_cast<std::uint32_t>(byte) << 24;
        for (int i = 0; i < 8; ++i) reg = (reg & 0x80000000u) ? (reg << 1) ^ 0x04C11DB7u : reg << 1;
    }
    return reg;
}

// A pattern setting and the byte it must write to every position.
struct FillCase {
    std::int64_t pattern;
    unsigned char byte;
};

class FixedPatterns : public ::testing::TestWithParam<FillCase> {};

TEST_P(FixedPatterns, FillEveryByteOfABlockAndChecksumIt) {
    PatternSetting setting(GetParam().pattern);
    ProcessRandom random;
    PatternTrackProducer producer(10, VerificationType::None, setting.prefs(), random);
    ASSERT_TRUE(producer.prepareTrack());
    const Bytes block = produce(producer, kBlock);
    EXPECT_TRUE(
        std::all_of(block.begin(), block.end(), [&](unsigned char b) { return b == GetParam().byte; }));
    // The checksum kept while producing must equal the bitwise CRC of the same block.
    EXPECT_EQ(producer.productionChecksum(), crcBitwise(block));
}

// Patterns 3, 4, 5 and 6 give 0x00, 0xFF, 0x55 and 0xAA.
INSTANTIATE_TEST_SUITE_P(Patterns, FixedPatterns,
                         ::testing::Values(FillCase{3, 0x00}, FillCase{4, 0xFF}, FillCase{5, 0x55},
                                           FillCase{6, 0xAA}));

class NoPattern : public ::testing::TestWithParam<std::int64_t> {};

TEST_P(NoPattern, LeavesTheBufferAsGivenAndStillAnswersItsLength) {
    PatternSetting setting(GetParam());
    ProcessRandom random;
    PatternTrackProducer producer(10, VerificationType::None, setting.prefs(), random);
    producer.prepareTrack();
    // The 0x3C marker must come back untouched, yet the checksum still covers the block as
    // returned.
    const Bytes block = produce(producer, kBlock, 0x3C);
    EXPECT_EQ(block, Bytes(kBlock, 0x3C));
    EXPECT_EQ(producer.productionChecksum(), crcBitwise(block));
}

// 1 names no pattern; 7 and -1 lie outside the list; 2^32 + 5 is 5 only to a reader that
// does not take the setting as a 32-bit value first.
INSTANTIATE_TEST_SUITE_P(Values, NoPattern, ::testing::Values(1, 7, -1, (std::int64_t{1} << 32) + 1));

TEST(PatternTrackProducer, RandomWordsFromTheLastToTheFirstTwoDrawsEachLittleEndian) {
    PatternSetting setting(2);
    ProcessRandom random;
    // Seeded so the expected words can be drawn again from a separate GlibcRandom with the same
    // seed.
    random.seed(818812800);
    PatternTrackProducer producer(1, VerificationType::None, setting.prefs(), random);
    const Bytes block = produce(producer, 14);  // 3 whole words and 2 bytes that stay as given

    GlibcRandom expected(818812800);
    // Words are filled from the last whole word back to the first, so word 2 takes the first two
    // draws and word 0 the last two.
    for (int word = 2; word >= 0; --word) {
        const auto r1 = static_cast<std::uint32_t>(expected.next());
        const auto r2 = static_cast<std::uint32_t>(expected.next());
        // The first draw is shifted left by four and added to the second in 32-bit arithmetic, so
        // any overflow wraps.
        const std::uint32_t v = (r1 << 4) + r2;
        const auto at = static_cast<std::size_t>(word) * 4;
        const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(block[at + i]); };
        // Reassembled little-endian, with byte 0 the lowest.
        const std::uint32_t got = byte(0) | (byte(1) << 8) | (byte(2) << 16) | (byte(3) << 24);
        EXPECT_EQ(got, v) << "word " << word;
    }
    // Bytes 12 and 13 keep the 0xEE marker that produce put there.
    EXPECT_EQ(block[12], 0xEE);
    EXPECT_EQ(block[13], 0xEE);
}

TEST(PatternTrackProducer, TheMakersPatternAndRandomAreTheSameData) {
    Bytes made[2];
    // With the same seed, pattern 0 and pattern 2 must give identical bytes.
    const std::int64_t patterns[2] = {0, 2};
    for (int i = 0; i < 2; ++i) {
        PatternSetting setting(patterns[i]);
        ProcessRandom random;
        random.seed(42);
        PatternTrackProducer producer(1, VerificationType::None, setting.prefs(), random);
        made[i] = produce(producer, 4 * kBlock);  // more than one lock's worth of draws
    }
    EXPECT_EQ(made[0], made[1]);
}

TEST(PatternTrackProducer, ReadsThePatternAfreshForEveryBuffer) {
    PatternSetting setting(3);
    ProcessRandom random;
    PatternTrackProducer producer(2, VerificationType::None, setting.prefs(), random);
    // The setting is read again for each buffer, so changing it between two buffers of one track
    // switches the output from 0x00 to 0xAA.
    const Bytes first = produce(producer, 8);
    setting.set(6);
    const Bytes second = produce(producer, 8);
    EXPECT_EQ(first, Bytes(8, 0x00));
    EXPECT_EQ(second, Bytes(8, 0xAA));
}

TEST(PatternTrackProducer, AnEmptyBufferWritesNothing) {
    PatternSetting setting(5);
    ProcessRandom random;
    PatternTrackProducer producer(1, VerificationType::None, setting.prefs(), random);
    producer.prepareTrack();
    unsigned char guard = 0x77;
    // A zero-length request returns 0, leaves the guard byte alone, and keeps the checksum at its
    // all-ones start.
    EXPECT_EQ(producer.produceData(&guard, 0), 0u);
    EXPECT_EQ(guard, 0x77);
    EXPECT_EQ(producer.productionChecksum(), 0xFFFFFFFFu);
}

TEST(PatternTrackProducer, ChecksumIsCrc32Mpeg2) {
    const std::string check = "123456789";
    const auto* data = reinterpret_cast<const unsigned char*>(check.data());
    // 0x0376E6E7 is the published CRC-32/MPEG-2 check value for "123456789". Table entry 1 is the
    // polynomial itself.
    EXPECT_EQ(PatternTrackProducer::crcUpdate(0xFFFFFFFF, data, check.size()), 0x0376E6E7u);
    EXPECT_EQ(PatternTrackProducer::crcTable()[1], 0x04C11DB7u);
    EXPECT_EQ(PatternTrackProducer::crcTable()[128], 0x690CE0EEu);

    Bytes mixed(4096);
    // 4096 bytes of a simple mixing sequence, so many table entries are used, compared against the
    // bitwise result.
    for (std::size_t i = 0; i < mixed.size(); ++i) mixed[i] = static_cast<unsigned char>(i * 131 + 7);
    EXPECT_EQ(PatternTrackProducer::crcUpdate(0xFFFFFFFF, mixed.data(), mixed.size()), crcBitwise(mixed));
}

TEST(PatternTrackProducer, VerificationMatchesWhatWasProducedAndNothingElse) {
    PatternSetting setting(0);
    ProcessRandom random;
    // Checksum verification over three blocks of random data, pattern 0.
    PatternTrackProducer producer(3, VerificationType::Checksum, setting.prefs(), random);
    producer.prepareTrack();
    std::vector<Bytes> burnt;
    for (int i = 0; i < 3; ++i) burnt.push_back(produce(producer, kBlock));

    // Blocks are read back in the order they were produced. cleanupTrackAfterVerification reports
    // whether every block matched.
    producer.prepareTrackForVerification();
    for (const Bytes& b : burnt) EXPECT_TRUE(producer.verifyData(b.data(), kBlock));
    EXPECT_TRUE(producer.cleanupTrackAfterVerification());

    // One flipped bit in the middle block must make the second pass fail.
    burnt[1][1000] ^= 0x01;
    producer.prepareTrackForVerification();
    for (const Bytes& b : burnt) producer.verifyData(b.data(), kBlock);
    EXPECT_FALSE(producer.cleanupTrackAfterVerification());
}

TEST(PatternTrackProducer, SeedIsWholeSecondsSince2001TruncatedTowardZero) {
    using namespace std::chrono;
    const system_clock::time_point reference{seconds{978307200}};
    // The reference instant gives 0, 1.999 s after it gives 1, and 0.5 s before it gives 0 rather
    // than -1, so whole seconds are cut toward zero.
    EXPECT_EQ(PatternTrackProducer::seedForTime(reference), 0u);
    EXPECT_EQ(PatternTrackProducer::seedForTime(reference + milliseconds{1999}), 1u);
    EXPECT_EQ(PatternTrackProducer::seedForTime(reference - milliseconds{500}), 0u);
    EXPECT_EQ(PatternTrackProducer::seedForTime(reference + seconds{818812800}), 818812800u);
}

TEST(PatternTrackProducer, TheClassSeedsTheGeneratorOnceAndLaterBurnsContinueTheStream) {
    using namespace std::chrono;
    // 1000 seconds past the reference instant, so the generator is seeded with 1000.
    const system_clock::time_point first{seconds{978307200 + 1000}};
    ProcessRandom random;
    PatternTrackProducer::setUpClass(random, first);
    GlibcRandom expected(1000);
    EXPECT_EQ(random.next(), expected.next());
    // A second setup five seconds later leaves the generator alone, so the next draw is still the
    // second value for seed 1000.
    PatternTrackProducer::setUpClass(random, first + seconds{5});  // a second burn: no reseeding
    EXPECT_EQ(random.next(), expected.next());
}

TEST(PatternTrackProducer, DrawsBesideAFileShreddingWorkerKeepTheOneSequence) {
    PatternSetting setting(2);
    ProcessRandom random;
    random.seed(7);
    PatternTrackProducer producer(64, VerificationType::None, setting.prefs(), random);
    constexpr int kBuffers = 64;
    constexpr int kWorkerDraws = 200000;
    // A second thread draws from the same generator while the producer fills buffers.
    std::thread worker([&] {
        for (int i = 0; i < kWorkerDraws; ++i) random.next();
    });
    Bytes block(kBlock);
    for (int i = 0; i < kBuffers; ++i) producer.produceData(block.data(), kBlock);
    worker.join();

    // Every value was handed out exactly once: the shared sequence has moved on by the sum.
    GlibcRandom expected(7);
    // Each 2352-byte buffer is 588 words of two draws, so 1176 draws per buffer. 64 × 1176 +
    // 200000 = 275264 draws, and the next value must be the one after them for seed 7.
    for (int i = 0; i < kBuffers * static_cast<int>(kBlock / 2) + kWorkerDraws; ++i) expected.next();
    EXPECT_EQ(random.next(), expected.next());
}

}  // namespace
}  // namespace korvane
