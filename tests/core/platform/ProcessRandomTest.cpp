// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ProcessRandom.h"

namespace korvane {
namespace {

// The libc generator is process-wide: every test here reseeds it before use.
class GlibcRandomSeeds : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(GlibcRandomSeeds, NextFollowsLibcRandom) {
    const std::uint32_t seed = GetParam();
    ::srandom(seed);
    GlibcRandom gen(seed);
    for (int i = 0; i < 200000; ++i) ASSERT_EQ(gen.next(), ::random()) << "value " << i;
}

TEST_P(GlibcRandomSeeds, FillsMixedWithSingleValuesStayOnTheSequence) {
    const std::uint32_t seed = GetParam();
    ::srandom(seed);
    GlibcRandom gen(seed);
    // Block sizes around the fill's internal block and the ring's length, between single draws,
    // so that the state handed back after a fill is checked as well as the fill itself.
    const std::size_t sizes[] = {1, 2, 30, 31, 32, 4095, 4096, 4097, 65536, 7};
    for (std::size_t n : sizes) {
        for (int i = 0; i < 3; ++i) ASSERT_EQ(gen.next(), ::random());
        std::vector<unsigned char> out(2 * n + 2, 0xEE);
        gen.fillLow16(out.data(), n);
        for (std::size_t i = 0; i < n; ++i) {
            const auto expected = static_cast<unsigned>(::random()) & 0xFFFFu;
            const unsigned got = out[2 * i] | (static_cast<unsigned>(out[2 * i + 1]) << 8);
            ASSERT_EQ(got, expected) << "fill of " << n << ", value " << i;
        }
        EXPECT_EQ(out[2 * n], 0xEE) << "wrote past the end";
        EXPECT_EQ(out[2 * n + 1], 0xEE) << "wrote past the end";
    }
    for (int i = 0; i < 100; ++i) ASSERT_EQ(gen.next(), ::random());
}

TEST_P(GlibcRandomSeeds, ReseedAndProcessSeedRestartTheSequence) {
    const std::uint32_t seed = GetParam();
    GlibcRandom gen(12345);
    for (int i = 0; i < 1000; ++i) gen.next();
    gen.reseed(seed);
    ProcessRandom shared;
    shared.next();
    shared.seed(seed);
    ::srandom(seed);
    for (int i = 0; i < 1000; ++i) {
        const long expected = ::random();
        ASSERT_EQ(gen.next(), expected);
        ASSERT_EQ(shared.next(), expected);
    }
}

// Values taken without being made (a pattern fill made later, on another thread, or only in
// part) move the sequence exactly as drawing them would, and are made from where they began.
TEST_P(GlibcRandomSeeds, SkippedAndReservedValuesStayOnTheSequence) {
    const std::uint32_t seed = GetParam();
    ::srandom(seed);
    GlibcRandom gen(seed);
    // Short ways (stepped), the fill's 65,536, and ways with many bits set (one product each).
    const std::uint32_t ways[] = {0, 1, 30, 960, 961, 65536, 65537, 1000003, 0x7FFFFFu};
    for (std::uint32_t n : ways) {
        ASSERT_EQ(gen.next(), ::random());
        gen.skip(n);
        for (std::uint32_t i = 0; i < n; ++i) ::random();
        for (int i = 0; i < 40; ++i) ASSERT_EQ(gen.next(), ::random()) << "after a skip of " << n;
    }

    ProcessRandom shared;
    shared.seed(seed);
    ::srandom(seed);
    const GlibcRandom::History start = shared.reserve(65536);
    ASSERT_EQ(shared.next(), [] {
        for (int i = 0; i < 65536; ++i) ::random();
        return ::random();
    }());
    // Made afterwards from where the reserved values began: the values libc gave meanwhile.
    ::srandom(seed);
    GlibcRandom maker(start);
    for (int i = 0; i < 65536; ++i) ASSERT_EQ(maker.next(), ::random()) << "reserved value " << i;
}

INSTANTIATE_TEST_SUITE_P(Seeds, GlibcRandomSeeds,
                         ::testing::Values(1u, 0u, 42u, 0x80000000u, 0xFFFFFFFFu, 123456789u, 2u,
                                           0x7FFFFFFFu),
                         [](const auto& row) { return "seed" + std::to_string(row.param); });

TEST(GlibcRandom, DefaultStartIsSeedOne) {
    GlibcRandom unseeded;
    ProcessRandom shared;
    ::srandom(1);
    for (int i = 0; i < 1000; ++i) {
        const long expected = ::random();
        ASSERT_EQ(unseeded.next(), expected);
        ASSERT_EQ(shared.next(), expected);
    }
}

// Two processes seeded from the system must not share a sequence, and a seeded sequence is
// still glibc's for that seed.
TEST(ProcessRandom, SeedFromSystemDiffersBetweenGeneratorsAndKeepsTheSequence) {
    ProcessRandom a, b;
    const std::uint32_t seedA = a.seedFromSystem();
    const std::uint32_t seedB = b.seedFromSystem();
    GlibcRandom expectedA(seedA);
    std::vector<std::int32_t> drawnA, drawnB;
    for (int i = 0; i < 8; ++i) {
        drawnA.push_back(a.next());
        drawnB.push_back(b.next());
        EXPECT_EQ(drawnA.back(), expectedA.next());
    }
    EXPECT_NE(drawnA, drawnB) << "seeds " << seedA << " and " << seedB;
    GlibcRandom unseeded;
    std::vector<std::int32_t> first;
    for (int i = 0; i < 8; ++i) first.push_back(unseeded.next());
    EXPECT_NE(drawnA, first) << "seeded like an unseeded process";
}

// Runs in a process of its own (started by the test below), where nothing has touched libc's
// generator yet: the unseeded libc sequence must be ours.
TEST(GlibcRandomFreshProcess, DISABLED_UnseededLibcMatches) {
    GlibcRandom unseeded;
    for (int i = 0; i < 100000; ++i) ASSERT_EQ(unseeded.next(), ::random()) << "value " << i;
}

TEST(GlibcRandom, UnseededLibcStartMatchesInAFreshProcess) {
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        ::execl("/proc/self/exe", "/proc/self/exe", "--gtest_filter=GlibcRandomFreshProcess.*",
                "--gtest_also_run_disabled_tests", "--gtest_brief=1", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    std::string report;
    char buf[4096];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
        report.append(buf, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << report;
    EXPECT_EQ(WEXITSTATUS(status), 0) << report;
    // A filter that matched nothing would pass as well: make sure the comparison ran.
    EXPECT_NE(report.find("[  PASSED  ] 1 test"), std::string::npos) << report;
}

}  // namespace
}  // namespace korvane
