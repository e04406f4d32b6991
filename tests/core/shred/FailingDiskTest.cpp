// SPDX-License-Identifier: GPL-3.0-or-later
// The fork writer over a disk that stops taking writes: the writes land in the page cache and
// the flushes report the error, once. Whichever flush hears of it, the file's overwriting ends
// there and the outcome says its data was not overwritten, as the raw image shows.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "ForkWriterTestSupport.h"
#include "shred/ForkWriter.h"
#include "support/EngineFakes.h"
#include "support/TempDir.h"
#include "support/TestVolume.h"

namespace korvane {
namespace {

constexpr std::int64_t kChunk = 131072;
constexpr const char* kMarker = "EVIDENCE-OF-A-FILE-WRITTEN-ONCE\n";  // 32 bytes

std::int64_t chunksFor(std::int64_t size) { return (size + kChunk - 1) / kChunk; }

// The real writes, counted.
class CountedWrites final : public ForkWrites {
public:
    int writeAt(int fork, const unsigned char* data, std::size_t n, std::int64_t offset) override {
        bytes += static_cast<std::int64_t>(n);
        return fileWrites().writeAt(fork, data, n, offset);
    }
    std::int64_t bytes = 0;
};

struct FailingDiskCase {
    const char* name;
    std::int64_t size;
    std::int64_t numberOfWrites;  // the setting: passes + 1
    // What reaches the writes before the flush that hears of the error ends the fork.
    std::int64_t bytesWritten;
};

class FailingDisk : public ::testing::TestWithParam<FailingDiskCase> {
protected:
    test::TempDir dir;
    test::EngineHarness h;
    test::HookedDisplay display;
    test::CountingMainThread mainThread;
    ShreddingEngine engine{EngineDependencies{*h.prefs, h.random, mainThread, display, h.alerts,
                                              h.notifications, h.volumes, h.workspace}};
    RunState run{h.random};
};

TEST_P(FailingDisk, EndsTheFileAtTheFlushThatHearsOfItAndSaysItsDataWasNotOverwritten) {
    const FailingDiskCase& c = GetParam();
    test::Ext4OnFailingDisk disk(dir.path(), 96LL << 20);
    KORVANE_REQUIRE_VOLUME(disk);
    const std::string path = disk.volume().path() + "/item";
    {
        std::string content;
        while (static_cast<std::int64_t>(content.size()) < c.size) content += kMarker;
        test::writeFile(path, content);
    }
    ASSERT_TRUE(disk.volume().sync());
    const std::size_t markers = disk.volume().occurrences(kMarker);
    ASSERT_EQ(markers, static_cast<std::size_t>(c.size) / 32);
    h.set(SettingKey::NumberOfWrites, c.numberOfWrites);
    h.set(SettingKey::OverwritePattern, 5);
    ASSERT_EQ(disk.failWrites(), "");

    CountedWrites writes;
    auto parent = openParent(path);
    ASSERT_TRUE(parent);
    const ForkOutcome outcome = ForkWriter(engine, run, writes)
                                    .shredForksAt(parent.value().parent.get(), "item", nullptr, path, false);

    EXPECT_EQ(outcome.kind, ForkOutcome::Kind::Overwritten);
    EXPECT_EQ(outcome.writeCode, EIO) << "the flush's error is the file's outcome";
    EXPECT_EQ(writes.bytes, c.bytesWritten) << "no pass after the one the disk did not take";
    // And the disk agrees: nothing of the overwrite arrived.
    EXPECT_EQ(disk.volume().occurrences(kMarker), markers);
}

INSTANTIATE_TEST_SUITE_P(Flushes, FailingDisk,
                         ::testing::Values(
                             // One pass: only the file's last flush can tell.
                             FailingDiskCase{"LastFlush", 1 << 20, 2, chunksFor(1 << 20) * kChunk},
                             // Three passes: the flush between the first and the second.
                             FailingDiskCase{"FlushBetweenPasses", 1 << 20, 4, chunksFor(1 << 20) * kChunk},
                             // Past one group of 16 MiB: the wait for the first group's writeback, while the
                             // second group is written.
                             FailingDiskCase{"WritebackOfAnEarlierGroup", 40 << 20, 2, 32 << 20}),
                         [](const ::testing::TestParamInfo<FailingDiskCase>& row) {
                             return std::string(row.param.name);
                         });

}  // namespace
}  // namespace korvane
