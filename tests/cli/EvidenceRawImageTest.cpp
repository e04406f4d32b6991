// SPDX-License-Identifier: GPL-3.0-or-later
// What korvane shred says against the raw image, both ways. On real volumes, some failing,
// nearly full or copy-on-write, an item holding marker records is shredded as a user would
// (korvane shred --yes --json), and the image is scanned: an entry the run reports destroyed,
// in its words, its exit status and its report, leaves no record; one that leaves records says
// what was left and why, and korvane exits 1.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "KorvaneProcess.h"
#include "platform/UniqueFd.h"
#include "support/TempDir.h"
#include "support/TestVolume.h"

namespace korvane::test {
namespace {

constexpr const char* kMarker = "RAW-EVIDENCE-MARKER-RECORD-0042\n";  // 32 bytes
constexpr std::size_t kRecords = 8192;                                // 256 KiB

enum class Disk {
    Healthy,
    FailingBeforeTheRun,  // an ext4 whose disk takes no more writes
    NearlyFull,           // a few blocks free beside the item
};

enum class FileFlag { None, NoCopyOnWrite };

// The file "item", or a folder "item" whose attribute values hold records too (a short value in
// its inode, a longer one in a block of its own), with the file "item/f".
enum class Item { File, FolderWithAttributes };

struct EvidenceCase {
    const char* name;
    FsKind kind;
    Item item;
    Disk disk;
    FileFlag flag;
    const char* result;   // as --json says it: "destroyed", "incomplete", "not-shredded"
    const char* problem;  // what the one problem says was left, "" for none
};

// Writes the file's records; a no-copy-on-write flag is only taken by an empty file.
void writeRecords(const std::string& path, FileFlag flag) {
    const UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    ASSERT_TRUE(fd);
    if (flag == FileFlag::NoCopyOnWrite) {
        int flags = 0;
        ASSERT_EQ(::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags), 0);
        flags |= FS_NOCOW_FL;
        ASSERT_EQ(::ioctl(fd.get(), FS_IOC_SETFLAGS, &flags), 0);
    }
    std::string content;
    for (std::size_t i = 0; i < kRecords; ++i) content += kMarker;
    ASSERT_EQ(::write(fd.get(), content.data(), content.size()), static_cast<ssize_t>(content.size()));
}

class EvidenceRawImage : public ::testing::TestWithParam<EvidenceCase> {
protected:
    void SetUp() override { ASSERT_TRUE(setSetting(home, "NumberOfWrites", "2")); }  // one pass
    KorvaneHome home;
    TempDir work;
};

TEST_P(EvidenceRawImage, WordsStatusAndReportAgreeWithTheImage) {
    const EvidenceCase& c = GetParam();
    std::unique_ptr<Ext4OnFailingDisk> failing;
    std::unique_ptr<TestVolume> plain;
    if (c.disk == Disk::FailingBeforeTheRun) {
        failing = std::make_unique<Ext4OnFailingDisk>(work.path(), 96LL << 20);
        KORVANE_REQUIRE_VOLUME(*failing);
    } else {
        // Without a journal beside folders: it keeps copies of metadata blocks until its turn,
        // which is another test's business.
        plain = std::make_unique<TestVolume>(
            work.path(), VolumeSpec{.kind = c.kind, .bytes = 320LL << 20, .journal = c.item == Item::File});
        KORVANE_REQUIRE_VOLUME(*plain);
    }
    TestVolume& volume = failing ? failing->volume() : *plain;
    const std::string item = volume.path() + "/item";
    std::size_t records = kRecords;
    if (c.item == Item::FolderWithAttributes) {
        ASSERT_EQ(::mkdir(item.c_str(), 0700), 0);
        writeRecords(item + "/f", c.flag);
        // The longer value fits a 1 KiB block beside the short one.
        std::string longValue;
        for (int i = 0; i < 24; ++i) longValue += kMarker;
        ASSERT_EQ(::setxattr(item.c_str(), "user.short", kMarker, 32, 0), 0);
        ASSERT_EQ(::setxattr(item.c_str(), "user.long", longValue.data(), longValue.size(), 0), 0);
        records += 25;
    } else {
        writeRecords(item, c.flag);
    }
    if (c.disk == Disk::NearlyFull) {
        ASSERT_GE(leaveFree(volume.path(), 64 << 10), 0);
    }
    ASSERT_TRUE(volume.sync());
    ASSERT_EQ(volume.occurrences(kMarker), records);
    if (failing) {
        ASSERT_EQ(failing->failWrites(), "");
    }

    const Finished r = runKorvane(home, {"shred", "--yes", "--json", item});
    ASSERT_TRUE(volume.sync() || failing);
    const std::size_t left = volume.occurrences(kMarker);

    const bool destroyed = std::string(c.result) == "destroyed";
    EXPECT_EQ(left == 0, destroyed) << left << " records left\n" << r.err;
    EXPECT_EQ(r.exitCode, destroyed ? 0 : 1) << r.err;
    EXPECT_EQ(occurrences(r.out, "\"type\":\"entry\""), 1u) << r.out;
    EXPECT_NE(r.out.find(std::string("\"result\":\"") + c.result + "\""), std::string::npos) << r.out;
    if (destroyed) {
        EXPECT_EQ(r.out.find("\"what\""), std::string::npos) << r.out;
        EXPECT_EQ(r.err.find("korvane: not "), std::string::npos) << r.err;
    } else {
        const std::string path = c.item == Item::File ? item : item + "/f";
        const std::string heading =
            std::string(c.result) == "incomplete" ? "not fully destroyed: " : "not shredded: ";
        EXPECT_NE(r.err.find("korvane: " + heading + item + "\n"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("  " + path + ": " + c.problem + ": "), std::string::npos) << r.err;
        EXPECT_NE(r.out.find(std::string("\"what\":\"") + c.problem + "\""), std::string::npos) << r.out;
    }
    if (std::string(c.result) == "not-shredded") {
        EXPECT_TRUE(exists(item)) << "renamed or removed";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Volumes, EvidenceRawImage,
    ::testing::Values(
        EvidenceCase{"Ext4", FsKind::Ext4, Item::File, Disk::Healthy, FileFlag::None, "destroyed", ""},
        EvidenceCase{"Xfs", FsKind::Xfs, Item::File, Disk::Healthy, FileFlag::None, "destroyed", ""},
        EvidenceCase{"Ext4NearlyFull", FsKind::Ext4, Item::File, Disk::NearlyFull, FileFlag::None,
                     "destroyed", ""},
        // Nothing of the overwrite reaches the disk: the file keeps its name.
        EvidenceCase{"Ext4OnAFailingDisk", FsKind::Ext4, Item::File, Disk::FailingBeforeTheRun,
                     FileFlag::None, "not-shredded", "not overwritten"},
        // An overwrite there writes new blocks: the old ones keep the records.
        EvidenceCase{"Btrfs", FsKind::Btrfs, Item::File, Disk::Healthy, FileFlag::None, "incomplete",
                     "its old blocks remain"},
        // Unless the file is marked no-copy-on-write: then it is overwritten in place.
        EvidenceCase{"BtrfsNoCopyOnWrite", FsKind::Btrfs, Item::File, Disk::Healthy, FileFlag::NoCopyOnWrite,
                     "destroyed", ""},
        // A folder's attribute values are overwritten like a file's.
        EvidenceCase{"Ext4FolderWithAttributes", FsKind::Ext4, Item::FolderWithAttributes, Disk::Healthy,
                     FileFlag::None, "destroyed", ""},
        // A folder whose file did not reach the failing disk keeps the file's name and its own.
        EvidenceCase{"FolderOnAFailingDisk", FsKind::Ext4, Item::FolderWithAttributes,
                     Disk::FailingBeforeTheRun, FileFlag::None, "not-shredded", "not overwritten"}),
    [](const ::testing::TestParamInfo<EvidenceCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace korvane::test
