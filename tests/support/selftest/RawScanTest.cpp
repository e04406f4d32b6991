// SPDX-License-Identifier: GPL-3.0-or-later
// The raw scan is what every "nothing survived" verdict rests on: a marker it misses is data
// reported destroyed.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <string>
#include <vector>

#include "platform/UniqueFd.h"
#include "support/RawScan.h"
#include "support/TempDir.h"

namespace korvane::test {
namespace {

// Writes without truncating, so several writes land in one sparse file. A failed ASSERT returns
// only from this helper, not from the test.
void writeAt(const std::string& path, off_t at, const std::string& bytes) {
    const UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_TRUE(fd.valid());
    ASSERT_EQ(::pwrite(fd.get(), bytes.data(), bytes.size(), at), static_cast<ssize_t>(bytes.size()));
}

struct ScanCase {
    const char* name;
    std::vector<std::pair<off_t, std::string>> writes;  // into a sparse 64 MiB file
    std::vector<std::string> needles;
    std::vector<std::size_t> counts;
};

// Offsets such as kSlab - 5 place a marker across two consecutive reads of the scan.
constexpr off_t kSlab = off_t{8} << 20;  // the scan's read size

class RawScan : public ::testing::TestWithParam<ScanCase> {};

TEST_P(RawScan, CountsEveryOccurrenceOnce) {
    TempDir dir;
    const std::string file = dir / "image";
    writeFile(file, "");
    // truncate extends the empty file to 64 MiB of holes, which read back as zeros.
    ASSERT_EQ(::truncate(file.c_str(), 64 << 20), 0);
    for (const auto& [at, bytes] : GetParam().writes) writeAt(file, at, bytes);
    EXPECT_EQ(countInRaw(file, GetParam().needles), GetParam().counts);
}

// Expected counts: "aaaa" holds "aa" at offsets 0, 1 and 2, giving 3. "XYZ" occurs once inside the
// long needle and once on its own, giving 2. The empty needle counts 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, RawScan,
    ::testing::Values(
        ScanCase{"across the boundary of two reads", {{kSlab - 5, "MARKER-0123"}}, {"MARKER-0123"}, {1}},
        ScanCase{"at the very end of the file", {{(64 << 20) - 6, "MARKER"}}, {"MARKER"}, {1}},
        ScanCase{"between holes and in a later read",
                 {{0, "MARKER"}, {40 << 20, "MARKER"}, {kSlab * 3 - 2, "MARKER"}},
                 {"MARKER"},
                 {3}},
        ScanCase{"overlapping", {{100, "aaaa"}}, {"aa"}, {3}},
        ScanCase{"needles of different lengths at a boundary",
                 {{kSlab - 3, "LONG-NEEDLE-XYZ"}, {kSlab + 20, "XYZ"}},
                 {"LONG-NEEDLE-XYZ", "XYZ", "absent", ""},
                 {1, 2, 0, 0}}),
    [](const auto& row) {
        // GoogleTest parameter names may hold only letters, digits and underscores, so every other
        // character becomes '_'.
        std::string name;
        for (const char c : std::string(row.param.name))
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

// An empty vector, rather than zeros, marks a file that could not be read, apart from a scan that
// found nothing.
TEST(RawScanOf, AFileThatCannotBeReadAnswersNothing) {
    EXPECT_TRUE(countInRaw("/nonexistent/image", std::vector<std::string>{"x"}).empty());
}

}  // namespace
}  // namespace korvane::test
