// SPDX-License-Identifier: GPL-3.0-or-later
// korvane freespace on a real ext4 volume, read back raw afterwards: what plain rm left in the
// free blocks must be gone. And the fill folders a killed fill leaves behind, cleared at start-up.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "KorvaneProcess.h"
#include "platform/UniqueFd.h"
#include "support/ScopedTmpfs.h"
#include "support/TempDir.h"
#include "support/TestVolume.h"

namespace korvane::test {
namespace {

constexpr const char* kMarker = "KORVANE-RAW-MARKER-RECORD-0123456789abcdef";
constexpr uid_t kNobody = 65534;

// Files of marker records on the volume, on the disk, then deleted with a plain unlink as rm does.
void leaveDeletedMarkers(const std::string& volume, int files, long long bytesEach) {
    std::string content;
    while (static_cast<long long>(content.size()) < bytesEach) content += kMarker;
    content.resize(static_cast<std::size_t>(bytesEach));
    for (int i = 0; i < files; ++i) writeFile(volume + "/deleted-" + std::to_string(i), content);
    ::sync();
    for (int i = 0; i < files; ++i) ::unlink((volume + "/deleted-" + std::to_string(i)).c_str());
    ::sync();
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

class FreespaceRawImage : public ::testing::Test {
protected:
    void SetUp() override {
        KORVANE_REQUIRE_ROOT();
        volume = std::make_unique<TestVolume>(work.path(), VolumeSpec{.bytes = 64 << 20});
        KORVANE_REQUIRE_VOLUME(*volume);
        leaveDeletedMarkers(volume->path(), 12, 256 << 10);
        ASSERT_GT(markersIn(*volume), 60000u) << "the deleted records are on the disk";
    }
    KorvaneHome home;
    TempDir work;
    std::unique_ptr<TestVolume> volume;
};

TEST_F(FreespaceRawImage, AsRootNothingOfDeletedFilesSurvives) {
    const Finished r = runKorvane(home, {"freespace", "--yes", volume->path()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("reserved for the system administrator"), std::string::npos) << r.err;
    EXPECT_EQ(folderEntries(volume->path()), (std::vector<std::string>{"lost+found"}));
    ASSERT_TRUE(volume->unmount());
    EXPECT_EQ(markersIn(*volume), 0u);
}

// An ordinary user cannot write the blocks kept for the administrator: the run says how much it
// left and ends with status 1.
TEST_F(FreespaceRawImage, AsAnOrdinaryUserTheReserveLeftIsSaid) {
    ASSERT_EQ(::chmod(work.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(volume->path().c_str(), 01777), 0);
    ASSERT_EQ(std::system(("chown -R 65534:65534 '" + home.path() + "'").c_str()), 0);
    // The build may lie in a folder the user cannot enter (a root's home is 0700): the user
    // runs a copy of the program from the test's own folder.
    const std::string program = work / "korvane";
    std::filesystem::copy_file(KORVANE_EXECUTABLE, program);
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    std::string command = "setpriv --reuid=" + std::to_string(kNobody) +
                          " --regid=" + std::to_string(kNobody) + " --clear-groups env -i";
    for (const std::string& variable : home.environment())
        command += " '" + reachableFrom(variable, work.path()) + "'";
    command += " '" + program + "' freespace --yes '" + volume->path() + "' 2>&1 </dev/null";
    FILE* out = ::popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string said;
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, out)) said.append(buffer, n);
    const int status = ::pclose(out);

    ASSERT_TRUE(WIFEXITED(status)) << said;
    EXPECT_EQ(WEXITSTATUS(status), 1) << said;
    EXPECT_NE(said.find("korvane: volume: "), std::string::npos) << said;
    EXPECT_NE(
        said.find(" MB reserved for the system administrator were not overwritten; shred the free space as "
                  "root to reach them"),
        std::string::npos)
        << said;
    EXPECT_EQ(folderEntries(volume->path()), (std::vector<std::string>{"lost+found"}));
}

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
