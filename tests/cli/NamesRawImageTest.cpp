// SPDX-License-Identifier: GPL-3.0-or-later
// korvane shred on real volumes of every kind, read back raw afterwards: the names and attribute
// values of what was shredded are gone from the disk, or the run said where they may remain (on
// the terminal and in the activity log). A journal or log is left out of the count only where
// the run said that it may still hold them.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "KorvaneProcess.h"
#include "platform/UniqueFd.h"
#include "support/ParamNames.h"
#include "support/TempDir.h"
#include "support/TestVolume.h"

namespace korvane::test {
namespace {

constexpr int kFiles = 200;

// Byte ranges of the image, [first, last).
using Ranges = std::vector<std::pair<long long, long long>>;

std::string commandOutput(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

// Where the ext3/ext4 journal or the xfs log lies in the unmounted image.
Ranges journalRanges(const TestVolume& volume) {
    Ranges ranges;
    const std::string image = "'" + volume.image() + "'";
    if (volume.spec().kind == FsKind::Xfs) {
        long long logstart = 0, logblocks = 0, blocksize = 0, agblocks = 0, agblklog = 0;
        const std::string sb = commandOutput(
            "xfs_db -r -c 'sb 0' -c 'p logstart logblocks blocksize agblocks agblklog' " + image);
        std::sscanf(sb.c_str(),
                    "logstart = %lld logblocks = %lld blocksize = %lld agblocks = %lld agblklog = %lld",
                    &logstart, &logblocks, &blocksize, &agblocks, &agblklog);
        const long long first =
            ((logstart >> agblklog) * agblocks + (logstart & ((1LL << agblklog) - 1))) * blocksize;
        if (logblocks > 0) ranges.emplace_back(first, first + logblocks * blocksize);
        return ranges;
    }
    if (volume.spec().kind != FsKind::Ext3 && volume.spec().kind != FsKind::Ext4) return ranges;
    long long blockSize = 0;
    const std::string header = commandOutput("dumpe2fs -h " + image + " 2>/dev/null");
    if (const auto at = header.find("Block size:"); at != std::string::npos)
        blockSize = std::atoll(header.c_str() + at + std::strlen("Block size:"));
    // "(0-1023):2048-3071, (1024-4095):8192-11263": logical then physical block ranges.
    const std::string stat = commandOutput("debugfs -R 'stat <8>' " + image + " 2>/dev/null");
    for (std::size_t at = stat.find("):"); at != std::string::npos; at = stat.find("):", at + 2)) {
        long long first = 0, last = 0;
        const int n = std::sscanf(stat.c_str() + at + 2, "%lld-%lld", &first, &last);
        if (n >= 1) ranges.emplace_back(first * blockSize, ((n == 2 ? last : first) + 1) * blockSize);
    }
    return ranges;
}

// How often needle occurs in the image outside the ranges; holes are skipped.
std::size_t countOutside(const std::string& image, const std::string& needle, const Ranges& outside) {
    const UniqueFd fd(::open(image.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return 0;
    std::size_t count = 0;
    std::vector<char> buffer(8 << 20);
    const auto inRanges = [&](long long at) {
        for (const auto& [first, last] : outside)
            if (at >= first && at < last) return true;
        return false;
    };
    for (off_t data = ::lseek(fd.get(), 0, SEEK_DATA); data >= 0; data = ::lseek(fd.get(), data, SEEK_DATA)) {
        const off_t hole = ::lseek(fd.get(), data, SEEK_HOLE);
        // Overlapping reads, so that a needle across two reads is met whole in one of them.
        for (off_t at = data; at < hole; at += static_cast<off_t>(buffer.size() - needle.size())) {
            const ssize_t n = ::pread(fd.get(), buffer.data(), buffer.size(), at);
            if (n <= 0) break;
            const std::string_view seen(buffer.data(), static_cast<std::size_t>(n));
            for (std::size_t p = seen.find(needle); p != std::string_view::npos; p = seen.find(needle, p + 1))
                if (p + needle.size() <= static_cast<std::size_t>(n) &&
                    (at == data || p >= needle.size() - 1) && !inRanges(at + static_cast<off_t>(p)))
                    ++count;
            if (n < static_cast<ssize_t>(buffer.size())) break;
        }
        data = hole;
    }
    return count;
}

std::string utf16(const std::string& ascii) {
    std::string out;
    for (char c : ascii) out += std::string{c, '\0'};
    return out;
}

struct Case {
    const char* name;
    VolumeSpec spec;
    bool folderStays = false;       // shred the files one by one, their folder stays
    const char* pattern = nullptr;  // "OverwritePattern", when not the factory one
    // What the runs say where names, and where attribute values, may remain on this kind;
    // nothing may remain where they say nothing.
    std::vector<const char*> nameWords = {};
    std::vector<const char*> valueWords = {};
    bool thenFreeSpace = false;  // and korvane freespace, as the run advises
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class NamesRawImage : public ::testing::TestWithParam<Case> {
protected:
    // Files with marker names, a short "user.note" each and a 900-byte "user.big" on every
    // 20th, in the folder "d", on the disk.
    void populate(TestVolume& volume, bool attributes) {
        const std::string folder = volume.path() + "/d";
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        for (int i = 0; i < kFiles; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "KXNAME%04d-quarterly-report-draft.txt", i);
            const std::string path = folder + "/" + name;
            const UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
            ASSERT_TRUE(fd) << path;
            const std::string data(600, 'x');
            ASSERT_EQ(::write(fd.get(), data.data(), data.size()), static_cast<ssize_t>(data.size()));
            if (!attributes) continue;
            const std::string note = "KXNOTE" + std::to_string(1000 + i) + " reviewed by legal";
            ASSERT_EQ(::fsetxattr(fd.get(), "user.note", note.data(), note.size(), 0), 0);
            if (i % 20 == 0) {
                const std::string big = "KXBIGV" + std::to_string(1000 + i) + std::string(890, 'b');
                ASSERT_EQ(::fsetxattr(fd.get(), "user.big", big.data(), big.size(), 0), 0);
            }
        }
        // Remounted, everything the file system keeps lies in its place on the disk, as for
        // files that have been there for a while.
        ASSERT_TRUE(volume.unmount());
        ASSERT_TRUE(volume.mount());
    }

    KorvaneHome home;
    TempDir work;
};

TEST_P(NamesRawImage, NamesAndValuesAreGoneOrSaid) {
    const Case& c = GetParam();
    TestVolume volume(work.path(), c.spec);
    KORVANE_REQUIRE_VOLUME(volume);
    if (volume.throughFuse()) RecordProperty("fuse", "the kernel has no driver: mounted through FUSE");
    const bool attributes = c.spec.kind != FsKind::Vfat && c.spec.kind != FsKind::Exfat;
    populate(volume, attributes);
    for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
             {"ActivityLog", "yes"}, {"OverwritePattern", c.pattern ? c.pattern : ""}}) {
        if (value.empty()) continue;
        const Finished set = runKorvane(home, {"settings", key, value});
        ASSERT_EQ(set.exitCode, 0) << set.err;
    }

    std::vector<std::string> args = {"shred", "--yes"};
    if (c.folderStays) {
        for (const std::string& name : folderEntries(volume.path() + "/d"))
            args.push_back(volume.path() + "/d/" + name);
    } else {
        args.push_back(volume.path() + "/d");
    }
    const Finished shred = runKorvane(home, args);
    // btrfs writes every overwrite to new blocks: the files' old ones remain, which is said.
    ASSERT_EQ(shred.exitCode, c.spec.kind == FsKind::Btrfs ? 1 : 0) << shred.err;
    std::string said = shred.err;
    if (c.thenFreeSpace) {
        // Whatever else the fill reports (its own tests judge that), it must say what it kept.
        const Finished fill = runKorvane(home, {"freespace", "--yes", volume.path()});
        ASSERT_GE(fill.exitCode, 0) << fill.err;
        said += fill.err;
    }
    const std::string log = runKorvane(home, {"log"}).out;
    ASSERT_TRUE(volume.unmount());

    // A journal or log the run said nothing of must hold nothing either.
    const bool journalSaid = said.find("may remain in the journal of") != std::string::npos;
    const Ranges journal = journalSaid ? journalRanges(volume) : Ranges{};
    const std::string nameMarker = attributes ? "KXNAME" : utf16("KXNAM");
    const std::size_t names = countOutside(volume.image(), nameMarker, journal);
    const std::size_t values = attributes ? countOutside(volume.image(), "KXNOTE", journal) +
                                                countOutside(volume.image(), "KXBIGV", journal)
                                          : 0;
    const auto leftAndSaid = [&](std::size_t left, const std::vector<const char*>& words, const char* what) {
        if (left == 0) return;
        EXPECT_FALSE(words.empty()) << left << " " << what << " left and nothing said\n" << said;
        for (const char* w : words) {
            EXPECT_NE(said.find(w), std::string::npos) << left << " " << what << " left\n" << said;
            EXPECT_NE(log.find(w), std::string::npos) << log;
        }
    };
    leftAndSaid(names, c.nameWords, "names");
    leftAndSaid(values, c.valueWords, "attribute values");
}

// A free-space run on xfs ends by sending a whole log's worth of its own work through the log:
// nothing of the names shredded before is left there.
TEST(XfsLogAfterFreeSpace, HoldsNoShreddedName) {
    KorvaneHome home;
    TempDir work;
    VolumeSpec s;
    s.kind = FsKind::Xfs;
    s.bytes = 320LL << 20;  // the least mkfs.xfs makes; its log is 64 MiB all the same
    TestVolume volume(work.path(), s);
    KORVANE_REQUIRE_VOLUME(volume);
    const std::string folder = volume.path() + "/d";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    for (int i = 0; i < kFiles; ++i) {
        const std::string path = folder + "/KXNAME" + std::to_string(1000 + i) + "-minutes.txt";
        ASSERT_TRUE(UniqueFd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644)));
    }
    const Finished shred = runKorvane(home, {"shred", "--yes", folder});
    ASSERT_EQ(shred.exitCode, 0) << shred.err;
    const Finished fill = runKorvane(home, {"freespace", "--yes", volume.path()});
    ASSERT_EQ(fill.exitCode, 0) << fill.err;
    ASSERT_TRUE(volume.unmount());
    EXPECT_EQ(countOutside(volume.image(), "KXNAME", {}), 0u);
    EXPECT_EQ(volume.check(), "");
}

VolumeSpec spec(FsKind kind, long long bytes) {
    VolumeSpec s;
    s.kind = kind;
    s.bytes = bytes;
    return s;
}

constexpr const char* kBtrfsWords =
    "btrfs keeps names, attribute values and small files' contents inside its metadata; the free-space "
    "shredding "
    "cannot reach them";
constexpr long long MiB = 1LL << 20;
constexpr long long GiB = 1LL << 30;

INSTANTIATE_TEST_SUITE_P(Volumes, NamesRawImage,
                         ::testing::Values(Case{"ext4_64MiB", spec(FsKind::Ext4, 64 * MiB)},
                                           Case{"ext4_1GiB", spec(FsKind::Ext4, GiB)},
                                           Case{"ext4_8GiB", spec(FsKind::Ext4, 8 * GiB)},
                                           // A fixed pattern makes the attribute blocks of all files alike,
                                           // and ext4 shares alike blocks, freeing the others at once.
                                           Case{"ext4_8GiB_zeros", spec(FsKind::Ext4, 8 * GiB), false, "3"},
                                           Case{"ext3_1GiB", spec(FsKind::Ext3, GiB)},
                                           Case{"xfs_1GiB",
                                                spec(FsKind::Xfs, GiB),
                                                false,
                                                nullptr,
                                                {"may remain in the free space of"},
                                                {"may remain in the freed inodes of"}},
                                           Case{"btrfs_1GiB_then_free_space",
                                                spec(FsKind::Btrfs, GiB),
                                                false,
                                                nullptr,
                                                {kBtrfsWords},
                                                {kBtrfsWords},
                                                true}),
                         [](const ::testing::TestParamInfo<Case>& row) {
                             return std::string(row.param.name);
                         });

}  // namespace
}  // namespace korvane::test
