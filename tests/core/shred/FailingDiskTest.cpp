// SPDX-License-Identifier: GPL-3.0-or-later
// The fork writer over a disk that stops taking writes: the writes land in the page cache and
// the flushes report the error, once. Whichever flush hears of it, the file's overwriting ends
// there and the outcome says its data was not overwritten, as the raw image shows. A whole run
// then keeps such a file under its own name and says why; a disk that fails only once the data
// was overwritten leaves nothing, and the run says it destroyed the item.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "ForkWriterTestSupport.h"
#include "platform/FileOperations.h"
#include "run/ShreddingEngine.h"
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

class FailingDisk : public ::testing::TestWithParam<FailingDiskCase>, protected test::WriterRig {};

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

// A run over the failing disk, from the user's item to the report, checked against the image.
struct FailingRunCase {
    const char* name;
    bool folder;         // the item is a folder "item" holding the file "item/f"; else a file "item"
    bool failBeforeRun;  // the disk fails before the run; else once the names are shredded
};

class FailingDiskRun : public ::testing::TestWithParam<FailingRunCase> {
protected:
    test::TempDir dir;
    test::EngineHarness h;
};

TEST_P(FailingDiskRun, ReportAgreesWithTheImage) {
    const FailingRunCase& c = GetParam();
    test::Ext4OnFailingDisk disk(dir.path(), 96LL << 20);
    KORVANE_REQUIRE_VOLUME(disk);
    const std::string item = disk.volume().path() + "/item";
    const std::string file = c.folder ? item + "/f" : item;
    if (c.folder) {
        ASSERT_EQ(::mkdir(item.c_str(), 0700), 0);
    }
    {
        std::string content;
        while (content.size() < 256 * 1024) content += kMarker;
        test::writeFile(file, content);
    }
    ASSERT_TRUE(disk.volume().sync());
    const std::size_t markers = disk.volume().occurrences(kMarker);
    ASSERT_EQ(markers, 8192u);
    h.set(SettingKey::ConfirmFiles, 0);
    h.set(SettingKey::ConfirmFolders, 0);
    h.set(SettingKey::NumberOfWrites, 2);
    h.set(SettingKey::OverwritePattern, 3);

    std::string failed = "not yet";
    if (c.failBeforeRun) failed = disk.failWrites();
    const ObserverRegistration failAtRemoval(
        h.notifications, h.notifications.addObserver(kLoggerLogNotification, [&](const Notification& n) {
            if (n.object && n.object->rfind("Shredding Item: ", 0) == 0) failed = disk.failWrites();
        }));
    std::vector<std::string> list{item};
    const RunReport report = h.engine.shredDroppedFile(list);
    ASSERT_EQ(failed, "");
    ASSERT_EQ(report.entries.size(), 1u);
    const EntryReport& entry = report.entries[0];

    if (c.failBeforeRun) {
        // Nothing reached the disk: the file keeps its name where it was, and the run says why.
        EXPECT_EQ(entry.result, EntryResult::NotShredded);
        ASSERT_EQ(entry.problems.size(), 1u);
        EXPECT_EQ(entry.problems[0].path, file);
        EXPECT_EQ(entry.problems[0].what, "not overwritten");
        EXPECT_EQ(entry.problems[0].code, EIO);
        struct stat st {};
        EXPECT_EQ(::lstat(file.c_str(), &st), 0) << "renamed or removed";
        EXPECT_EQ(subpathsAtPath(disk.volume().path()).size(), c.folder ? 3u : 2u)
            << "something besides the item and lost+found";
        EXPECT_EQ(disk.volume().occurrences(kMarker), markers);
    } else {
        // Overwritten and flushed while the disk still took writes: destroyed, and nothing left.
        EXPECT_EQ(entry.result, EntryResult::Destroyed);
        EXPECT_TRUE(entry.problems.empty()) << entry.problems[0].what;
        EXPECT_EQ(disk.volume().occurrences(kMarker), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Items, FailingDiskRun,
                         ::testing::Values(FailingRunCase{"FileOnAFailedDisk", false, true},
                                           FailingRunCase{"FileInAFolderOnAFailedDisk", true, true},
                                           FailingRunCase{"DiskFailingAtTheRemoval", true, false}),
                         [](const ::testing::TestParamInfo<FailingRunCase>& row) {
                             return std::string(row.param.name);
                         });

}  // namespace
}  // namespace korvane
