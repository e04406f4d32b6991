// SPDX-License-Identifier: GPL-3.0-or-later
// What an overwrite covers, on real volumes scanned raw afterwards: a sparse file's data regions
// and nothing else (its holes stay holes, its length stays), and a folder of small files on a
// volume with almost no free space, shredded to the end because no pass needs a free block.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ForkWriterTestSupport.h"
#include "platform/PathAt.h"
#include "platform/UniqueFd.h"
#include "shred/ForkWriter.h"
#include "support/EngineFakes.h"
#include "support/TempDir.h"
#include "support/TestVolume.h"

namespace korvane {
namespace {

constexpr const char* kMarker = "EVIDENCE-IN-A-DATA-REGION-KVX-1\n";  // 32 bytes

struct Region {
    std::int64_t from;
    std::int64_t size;
};

// The real writes, each checked against the file's data regions and its length as it is at
// that moment: a write into a hole or past the end, or a file grown meanwhile, is recorded.
class CheckedWrites final : public ForkWrites {
public:
    CheckedWrites(std::vector<Region> regions, std::int64_t length)
        : regions_(std::move(regions)), length_(length) {}
    int writeAt(int fork, const unsigned char* data, std::size_t n, std::int64_t offset) override {
        const auto end = offset + static_cast<std::int64_t>(n);
        bool inside = false;
        for (const Region& r : regions_) inside = inside || (offset >= r.from && end <= r.from + r.size);
        if (!inside) strayWrites.push_back(offset);
        struct stat st {};
        if (::fstat(fork, &st) != 0 || st.st_size != length_) grown = true;
        written += static_cast<std::int64_t>(n);
        return fileWrites().writeAt(fork, data, n, offset);
    }
    std::vector<std::int64_t> strayWrites;
    bool grown = false;
    std::int64_t written = 0;

private:
    std::vector<Region> regions_;
    std::int64_t length_;
};

struct VolumeCase {
    const char* name;
    test::FsKind kind;
    long long bytes;
    int blockSize;
};

class SparseFile : public ::testing::TestWithParam<VolumeCase>, protected test::WriterRig {};

// A file of 8 GiB holding 200 KB of data on a volume of a few dozen MiB: every pass writes the
// data regions (the last one ending short of a block), the file neither grows nor gains a block,
// the measure is what is written, and the raw image holds no marker afterwards.
TEST_P(SparseFile, OnlyItsDataRegionsAreOverwritten) {
    const VolumeCase& c = GetParam();
    test::TestVolume volume(dir.path(), test::VolumeSpec{c.kind, c.bytes, c.blockSize});
    KORVANE_REQUIRE_VOLUME(volume);
    const std::string path = volume.path() + "/sparse";
    // Regions begin on a block (the file system keeps a block, not a byte); the last one ends
    // 1,000 bytes into its last block.
    const std::int64_t length = (std::int64_t{8} << 30) + 1000;
    const std::vector<Region> regions{
        {0, 65536}, {(std::int64_t{3} << 30) + 4096, 65536}, {length - 66536, 66536}};
    std::size_t markers = 0;
    {
        const UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        ASSERT_TRUE(fd.valid());
        for (const Region& r : regions) {
            std::string content;
            while (static_cast<std::int64_t>(content.size()) < r.size) content += kMarker;
            content.resize(static_cast<std::size_t>(r.size));
            markers += content.size() / 32;
            ASSERT_EQ(::pwrite(fd.get(), content.data(), content.size(), r.from),
                      static_cast<ssize_t>(r.size));
        }
        ASSERT_EQ(::fsync(fd.get()), 0);
    }
    ASSERT_TRUE(volume.sync());
    ASSERT_EQ(volume.occurrences(kMarker), markers);
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    ASSERT_EQ(before.st_size, length);
    EXPECT_EQ(ForkWriter::forksSize(path), 65536 + 65536 + 66536);
    h.set(SettingKey::NumberOfWrites, 4);  // three passes
    h.set(SettingKey::OverwritePattern, 5);

    CheckedWrites writes(regions, length);
    auto parent = openParent(path);
    ASSERT_TRUE(parent);
    const ForkOutcome outcome =
        ForkWriter(engine, run, writes)
            .shredForksAt(parent.value().parent.get(), "sparse", nullptr, path, false);

    EXPECT_EQ(outcome.kind, ForkOutcome::Kind::Overwritten);
    EXPECT_EQ(outcome.writeCode, 0) << std::strerror(outcome.writeCode);
    EXPECT_TRUE(writes.strayWrites.empty())
        << "first write outside the data at " << writes.strayWrites.front();
    EXPECT_FALSE(writes.grown) << "the file's length changed while it was overwritten";
    EXPECT_EQ(writes.written, 3 * (65536 + 65536 + 66536));
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_size, length);
    EXPECT_EQ(after.st_blocks, before.st_blocks) << "a hole was filled";
    ASSERT_TRUE(volume.sync());
    EXPECT_EQ(volume.occurrences(kMarker), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Volumes, SparseFile,
    ::testing::Values(VolumeCase{"Ext4", test::FsKind::Ext4, 64LL << 20, 4096},
                      VolumeCase{"Ext4SmallBlocks", test::FsKind::Ext4, 64LL << 20, 1024},
                      VolumeCase{"Xfs", test::FsKind::Xfs, 320LL << 20, 0}),
    [](const ::testing::TestParamInfo<VolumeCase>& row) { return std::string(row.param.name); });

class NearlyFullVolume : public ::testing::Test {
protected:
    void SetUp() override {
        h.set(SettingKey::NumberOfWrites, 4);  // three passes
        h.set(SettingKey::OverwritePattern, 2);
        h.set(SettingKey::ConfirmFiles, 0);
        h.set(SettingKey::ConfirmFolders, 0);
    }
    test::EngineHarness h;
    test::TempDir dir;
};

// 200 one-line files in a folder on an ext4 with 256 KiB free: the whole run (overwrites on
// every move and at the removal, names shredded in a holding folder) completes without a
// problem and the raw image keeps none of their lines.
TEST_F(NearlyFullVolume, FolderOfSmallFilesIsDestroyedToTheLastFile) {
    test::TestVolume volume(dir.path(), test::VolumeSpec{test::FsKind::Ext4, 64LL << 20});
    KORVANE_REQUIRE_VOLUME(volume);
    const std::string folder = volume.path() + "/notes";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    for (int i = 0; i < 200; ++i)
        test::writeFile(folder + "/note" + std::to_string(i), "line " + std::to_string(i) + " " + kMarker);
    ASSERT_GE(test::leaveFree(volume.path(), 256 * 1024), 0);
    ASSERT_TRUE(volume.sync());
    ASSERT_EQ(volume.occurrences(kMarker), 200u);

    std::vector<std::string> list{folder};
    const RunReport report = h.engine.shredDroppedFile(list);

    ASSERT_EQ(report.entries.size(), 1u);
    for (const ShredProblem& p : report.entries.front().problems)
        ADD_FAILURE() << p.path << ": " << p.what << ": " << p.reason;
    EXPECT_EQ(report.entries.front().result, EntryResult::Destroyed);
    EXPECT_FALSE(test::exists(folder));
    ASSERT_TRUE(volume.sync());
    EXPECT_EQ(volume.occurrences(kMarker), 0u);
}

}  // namespace
}  // namespace korvane
