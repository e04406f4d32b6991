// SPDX-License-Identifier: GPL-3.0-or-later
// korvane freespace on a real ext4 volume, read back raw afterwards: what plain rm left in the
// free blocks must be gone. And the fill folders a killed fill leaves behind, cleared at start-up.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xfs/xfs.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "KorvaneProcess.h"
#include "platform/UniqueFd.h"
#include "support/ScopedTmpfs.h"
#include "support/TempDir.h"
#include "support/TestVolume.h"

namespace korvane::test {
namespace {

// 64 bytes: a record left is 64 bytes of a deleted file left.
constexpr const char* kMarker = "KORVANE-RAW-MARKER-RECORD-0123456789abcdef-0123456789abcdef-0123\n";
constexpr long long kMarkerBytes = 64;
constexpr uid_t kNobody = 65534;

// Files of marker records, deleted with a plain unlink as rm does, spread over the volume: in
// several folders (file systems place folders apart), written before, between and after files
// that stay. `share` of the free space is marked.
void leaveDeletedMarkers(const std::string& volume, double share) {
    const long long free = freeBytes(volume);
    constexpr int kFiles = 700;
    const long long each = static_cast<long long>(static_cast<double>(free) * share / kFiles) / 4096 * 4096;
    std::string content;
    while (static_cast<long long>(content.size()) < each) content += kMarker;
    content.resize(static_cast<std::size_t>(each));
    std::vector<std::string> marked;
    for (int i = 0; i < kFiles; ++i) {
        const std::string folder = volume + "/folder-" + std::to_string(i % 7);
        ::mkdir(folder.c_str(), 0755);
        marked.push_back(folder + "/deleted-" + std::to_string(i));
        writeFile(marked.back(), content);
        if (i % 10 == 5)
            writeFile(folder + "/kept-" + std::to_string(i),
                      std::string(static_cast<std::size_t>(each / 8), 'k'));
    }
    ::sync();
    for (const std::string& path : marked) ::unlink(path.c_str());
    ::sync();
}

std::vector<std::string> keptFolders() {
    std::vector<std::string> names;
    for (int i = 0; i < 7; ++i) names.push_back("folder-" + std::to_string(i));
    return names;
}

// A sanitizer build reads its suppressions file, which lies in the sources: for a user who
// cannot enter them, a copy in folder.
std::string reachableFrom(const std::string& variable, const std::string& folder) {
    const std::string key = "suppressions=";
    const auto at = variable.find(key);
    if (at == std::string::npos) return variable;
    const auto end = variable.find(':', at);
    const std::string file =
        variable.substr(at + key.size(), end == std::string::npos ? end : end - at - key.size());
    const std::string copy = folder + "/" + std::filesystem::path(file).filename().string();
    std::error_code ec;
    std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing, ec);
    ::chmod(copy.c_str(), 0644);
    return variable.substr(0, at + key.size()) + copy +
           (end == std::string::npos ? "" : variable.substr(end));
}

std::size_t markersIn(const TestVolume& volume) { return volume.occurrences(kMarker); }

// What the file system keeps from every writer: ext4's reserved clusters, xfs's reserve pool.
long long reserveOf(const TestVolume& volume) {
    if (volume.spec().kind == FsKind::Xfs) {
        const UniqueFd fd(::open(volume.path().c_str(), O_RDONLY | O_DIRECTORY));
        xfs_fsop_resblks_t pool{};
        return fd && ::ioctl(fd.get(), XFS_IOC_GET_RESBLKS, &pool) == 0 ? static_cast<long long>(pool.resblks)
                                                                        : -1;
    }
    if (volume.spec().kind != FsKind::Ext4) return 0;
    const std::string device = std::filesystem::path(volume.loopDevice()).filename();
    const std::string value = readFile("/sys/fs/ext4/" + device + "/reserved_clusters");
    return value.empty() ? -1 : std::stoll(value);
}

// Runs korvane as the ordinary user nobody, with standard error; its exit status.
int runAsNobody(const KorvaneHome& home, const TempDir& work, const std::vector<std::string>& args,
                std::string& said) {
    ::chmod(work.path().c_str(), 0755);
    if (std::system(("chown -R 65534:65534 '" + home.path() + "'").c_str()) != 0) return -1;
    // The build may lie in a folder the user cannot enter (a root's home is 0700): the user
    // runs a copy of the program from the test's own folder.
    const std::string program = work / "korvane";
    std::error_code ec;
    std::filesystem::copy_file(KORVANE_EXECUTABLE, program, std::filesystem::copy_options::overwrite_existing,
                               ec);
    ::chmod(program.c_str(), 0755);
    std::string command = "setpriv --reuid=" + std::to_string(kNobody) +
                          " --regid=" + std::to_string(kNobody) + " --clear-groups env -i";
    for (const std::string& variable : home.environment())
        command += " '" + reachableFrom(variable, work.path()) + "'";
    command += " '" + program + "'";
    for (const std::string& arg : args) command += " '" + arg + "'";
    command += " 2>&1 </dev/null";
    FILE* out = ::popen(command.c_str(), "r");
    if (!out) return -1;
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, out)) said.append(buffer, n);
    const int status = ::pclose(out);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A figure the run said ("9.3 MB" before `tail`), in bytes, with the unit it was said in.
struct SaidFigure {
    long long bytes = 0;
    long long unit = 1;
};
std::optional<SaidFigure> saidBytes(const std::string& said, const std::string& tail) {
    const auto end = said.find(tail);
    if (end == std::string::npos) return std::nullopt;
    const auto start = said.rfind(": ", end) + 2;
    const std::string figure = said.substr(start, end - start);
    const long long unit = figure.find(" GB") != std::string::npos   ? 1000000000LL
                           : figure.find(" MB") != std::string::npos ? 1000000LL
                           : figure.find(" kB") != std::string::npos ? 1000LL
                                                                     : 1LL;
    return SaidFigure{static_cast<long long>(std::stod(figure) * static_cast<double>(unit)), unit};
}

struct ImageCase {
    const char* name;
    VolumeSpec spec;
    double markedShare;    // of the free space
    long long groupBytes;  // one block group: how far the said figure may be from the scan's
    // What the run may say it could not reach as root, where the fill is known to fall short: it
    // must then say so, exit 1, and leave no more than it says.
    long long knownShortfall = 0;
};

void PrintTo(const ImageCase& row, std::ostream* os) { *os << row.name; }

// mke2fs takes 1 KiB blocks below 512 MiB and 4 KiB above; the 8 GiB image is sparse and
// marked thinly, but its folders lie in groups far apart.
const ImageCase kImages[] = {
    {"Ext4_128MiB_1KiBBlocks",
     {.kind = FsKind::Ext4, .bytes = 128LL << 20, .name = "raw-ext4-128m"},
     0.9,
     8LL << 20},
    {"Ext4_1GiB",
     {.kind = FsKind::Ext4, .bytes = 1LL << 30, .blockSize = 4096, .name = "raw-ext4-1g"},
     0.9,
     128LL << 20},
    {"Ext4_8GiBSparse", {.kind = FsKind::Ext4, .bytes = 8LL << 30, .name = "raw-ext4-8g"}, 0.03, 128LL << 20},
    // xfs keeps a count of free blocks in every group for its own trees; the fill reaches them by
    // placing its blocks beside its own, but the first free blocks of a group (right after its
    // headers), with no fill block before them, are not always reached.
    {"Xfs_1GiB",
     {.kind = FsKind::Xfs, .bytes = 1LL << 30, .name = "raw-xfs-1g"},
     0.9,
     256LL << 20,
     2LL << 20},
    {"Vfat_256MiB", {.kind = FsKind::Vfat, .bytes = 256LL << 20, .name = "raw-vfat"}, 0.1, 0},
};

class FreespaceRawImage : public ::testing::TestWithParam<ImageCase> {
protected:
    void SetUp() override {
        KORVANE_REQUIRE_ROOT();
        volume = std::make_unique<TestVolume>(work.path(), GetParam().spec);
        KORVANE_REQUIRE_VOLUME(*volume);
        if (volume->throughFuse())
            RecordProperty("fuse", "the kernel has no driver: through Debian's FUSE driver");
        leaveDeletedMarkers(volume->path(), GetParam().markedShare);
        ASSERT_GT(markersIn(*volume), 1000u) << "the deleted records are on the disk";
        reserveBefore = reserveOf(*volume);
    }
    std::vector<std::string> entriesLeft() const {
        std::vector<std::string> expected = keptFolders();
        if (volume->spec().kind == FsKind::Ext4) expected.push_back("lost+found");
        std::sort(expected.begin(), expected.end());
        return expected;
    }
    KorvaneHome home;
    TempDir work;
    std::unique_ptr<TestVolume> volume;
    long long reserveBefore = 0;
};

TEST_P(FreespaceRawImage, AsRootNothingOfTheDeletedFilesSurvives) {
    const Finished r = runKorvane(home, {"freespace", "--yes", "--passes", "1", volume->path()});
    const auto shortfall =
        saidBytes(r.err, " of free space could not be reached (kept back by the file system)");
    if (GetParam().knownShortfall == 0 || !shortfall) {
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_FALSE(shortfall) << r.err;
    } else {
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_LE(shortfall->bytes, GetParam().knownShortfall) << r.err;
    }
    EXPECT_EQ(folderEntries(volume->path()), entriesLeft());
    EXPECT_EQ(reserveOf(*volume), reserveBefore) << "the file system's reserve is as it was";
    ASSERT_TRUE(volume->unmount());
    const auto leftBytes = static_cast<long long>(markersIn(*volume)) * kMarkerBytes;
    if (shortfall) {
        EXPECT_LE(leftBytes, shortfall->bytes + shortfall->unit / 10)
            << "never less said than the disk shows";
    } else {
        EXPECT_EQ(leftBytes, 0);
    }
}

// An ordinary user cannot write the blocks kept for the administrator: the run says how much it
// left, as much as the disk shows, and ends with status 1.
TEST_P(FreespaceRawImage, AsAnOrdinaryUserWhatIsLeftIsSaid) {
    if (volume->spec().kind != FsKind::Ext4) GTEST_SKIP() << "only ext4 keeps blocks for the administrator";
    ASSERT_EQ(::chmod(volume->path().c_str(), 01777), 0);
    std::string said;
    const int status = runAsNobody(home, work, {"freespace", "--yes", "--passes", "1", volume->path()}, said);

    EXPECT_EQ(status, 1) << said;
    const auto figure = saidBytes(said,
                                  " reserved for the system administrator were not overwritten; shred the "
                                  "free space as root to reach them");
    ASSERT_TRUE(figure) << said;
    EXPECT_EQ(folderEntries(volume->path()), entriesLeft());
    EXPECT_EQ(reserveOf(*volume), reserveBefore);
    ASSERT_TRUE(volume->unmount());
    const auto leftBytes = static_cast<long long>(markersIn(*volume)) * kMarkerBytes;
    EXPECT_GT(leftBytes, 0);
    EXPECT_LE(leftBytes, figure->bytes + figure->unit / 10) << "never less said than the disk shows";
    // Only where nearly all the free space was marked does the scan see the whole of what was left.
    if (GetParam().markedShare >= 0.9) {
        EXPECT_LE(figure->bytes - leftBytes, GetParam().groupBytes) << said;
    }
}

INSTANTIATE_TEST_SUITE_P(Volumes, FreespaceRawImage, ::testing::ValuesIn(kImages),
                         [](const auto& row) { return std::string(row.param.name); });

// The reserve a fill lowers is put back however the fill ends: by the fill itself when it is
// interrupted, and by the next start of korvane when it was killed outright.
class ReserveAfterAFill : public ::testing::TestWithParam<FsKind> {};

TEST_P(ReserveAfterAFill, IsPutBackAfterAnInterruptAndAfterKill9) {
    KORVANE_REQUIRE_ROOT();
    KorvaneHome home;
    TempDir work;
    TestVolume volume(work.path(), {.kind = GetParam(), .bytes = 1LL << 30, .name = "reserve"});
    KORVANE_REQUIRE_VOLUME(volume);
    ASSERT_TRUE(setSetting(home, "NumberOfWrites", "16"));
    const long long before = reserveOf(volume);
    ASSERT_GT(before, 0);
    const std::string record = volume.path() + "/Korvane X FreeSpace/Reserve";

    for (const int signo : {SIGINT, SIGKILL}) {
        SCOPED_TRACE(signo == SIGINT ? "SIGINT" : "SIGKILL");
        KorvaneProcess p(home, {"freespace", "--yes", volume.path()});
        // Lowered, and its old value on the disk, while the fill writes.
        ASSERT_TRUE(eventually([&] { return reserveOf(volume) == 0 && exists(record); }));
        p.signal(signo);
        const Finished r = p.wait(std::chrono::seconds(120));
        EXPECT_EQ(r.signal, signo) << r.err;
        if (signo == SIGINT) {
            EXPECT_EQ(reserveOf(volume), before) << r.err;
            EXPECT_FALSE(exists(record));
        } else {
            EXPECT_EQ(reserveOf(volume), 0) << "nobody put it back yet";
            const Finished next = runKorvane(home, {"volumes"});
            EXPECT_EQ(reserveOf(volume), before) << next.err;
            EXPECT_NE(next.err.find(
                          "korvane: Put back the reserve of reserve that an interrupted fill had lowered"),
                      std::string::npos)
                << next.err;
            EXPECT_FALSE(exists(record));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ReserveAfterAFill, ::testing::Values(FsKind::Ext4, FsKind::Xfs),
                         [](const auto& row) { return std::string(fsKindName(row.param)); });

// A fill killed in its middle leaves its folder; the next run that shreds free space gives the
// space back, but never takes a folder that a live fill holds.
TEST(LeftoverFill, IsRemovedAtStartUpUnlessALiveFillHoldsIt) {
    KORVANE_REQUIRE_ROOT();
    KorvaneHome home;
    TempDir work;
    TestVolume volume(work.path(), {.bytes = 24 << 20});
    KORVANE_REQUIRE_VOLUME(volume);
    const std::string folder = volume.path() + "/Korvane X FreeSpace";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    makeFileOfSize(folder + "/FreeSpace.0", 1 << 20, 0);

    {
        const UniqueFd live(::open(folder.c_str(), O_RDONLY | O_DIRECTORY));
        ASSERT_EQ(::flock(live.get(), LOCK_EX | LOCK_NB), 0);
        const Finished held = runKorvane(home, {"schedule", "run"});
        EXPECT_EQ(held.err.find("Removed"), std::string::npos) << held.err;
        EXPECT_TRUE(exists(folder + "/FreeSpace.0"));
    }

    const Finished r = runKorvane(home, {"schedule", "run"});
    EXPECT_NE(
        r.err.find("korvane: Removed the free-space fill files an interrupted run left on volume: 1.0 MB "
                   "given back\n"),
        std::string::npos)
        << r.err;
    EXPECT_FALSE(exists(folder));
}

}  // namespace
}  // namespace korvane::test
