// SPDX-License-Identifier: GPL-3.0-or-later
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include "support/ScopedTmpfs.h"
#include "support/TempDir.h"
#include "volumes/FreespacePath.h"

namespace korvane {
namespace {

using test::ScopedTmpfs;
using test::TempDir;

// Answers only from the given map; any name not in it reads as unset.
EnvironmentLookup environment(std::map<std::string, std::string> values) {
    return [values = std::move(values)](const std::string& name) -> std::optional<std::string> {
        auto it = values.find(name);
        if (it == values.end()) return std::nullopt;
        return it->second;
    };
}

struct CandidateCase {
    const char* name;
    std::map<std::string, std::string> env;
    // An empty home stands for a user with no home folder, as in the NoHome case.
    std::string home;
    std::vector<std::string> expected;
};

class TemporaryCandidates : public ::testing::TestWithParam<CandidateCase> {};

TEST_P(TemporaryCandidates, PreferTheUsersCacheThenHomeThenTheSharedFolders) {
    EXPECT_EQ(temporaryFolderCandidates(environment(GetParam().env), GetParam().home), GetParam().expected);
}

// A relative XDG_CACHE_HOME is ignored in favour of home/.cache, and with no home only the shared
// folders remain.
INSTANTIATE_TEST_SUITE_P(
    Environments, TemporaryCandidates,
    ::testing::Values(
        CandidateCase{"Defaults", {}, "/home/a", {"/home/a/.cache", "/home/a", "/var/tmp", "/tmp"}},
        CandidateCase{
            "CacheHomeSet", {{"XDG_CACHE_HOME", "/c"}}, "/home/a", {"/c", "/home/a", "/var/tmp", "/tmp"}},
        CandidateCase{"RelativeCacheHomeIgnored",
                      {{"XDG_CACHE_HOME", "rel/cache"}},
                      "/home/a",
                      {"/home/a/.cache", "/home/a", "/var/tmp", "/tmp"}},
        CandidateCase{"NoHome", {}, "", {"/var/tmp", "/tmp"}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(HomeFolder, IsHomeWhenAbsoluteElseThePasswordDatabases) {
    EXPECT_EQ(homeFolder(environment({{"HOME", "/srv/alice"}})), "/srv/alice");
    // The answer with no HOME at all comes from the password databases, and a relative or empty
    // HOME must give that same answer.
    std::string fromDatabase = homeFolder(environment({}));
    EXPECT_EQ(homeFolder(environment({{"HOME", "relative"}})), fromDatabase);
    EXPECT_EQ(homeFolder(environment({{"HOME", ""}})), fromDatabase);
}

class FreespacePathOnTmpfs : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::runningAsRoot()) GTEST_SKIP() << "needs root";
        // A 1 MiB tmpfs with mode 0755, mounted in the test folder; mounting it needs root.
        tmpfs = std::make_unique<ScopedTmpfs>(dir.path(), 1 << 20, "mode=0755");
        ASSERT_TRUE(tmpfs->mounted()) << tmpfs->error();
        volume = tmpfs->path();
    }

    TempDir dir;
    std::unique_ptr<ScopedTmpfs> tmpfs;
    std::string volume;
};

TEST_F(FreespacePathOnTmpfs, AWritableVolumeIsItsOwnFreespacePath) {
    EXPECT_EQ(freespacePathFor(volume), volume);
}

TEST_F(FreespacePathOnTmpfs, AReadOnlyVolumeHasNoFreespacePath) {
    // Remounting read-only leaves the volume in place but unwritable.
    ASSERT_EQ(::mount(nullptr, volume.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
        << strerror(errno);
    EXPECT_EQ(freespacePathFor(volume), std::nullopt);
}

TEST_F(FreespacePathOnTmpfs, AnUnwritableRootFallsBackToTheFirstUsableFolderOnTheSameVolume) {
    TempDir elsewhere;  // not on the tmpfs
    std::filesystem::create_directories(volume + "/home/alice");
    std::filesystem::create_directories(volume + "/locked");
    test::writeFile(volume + "/plainfile", "");
    std::filesystem::create_symlink("home/alice", volume + "/alias");
    // The candidates are tried in order: elsewhere is on another volume, missing does not exist,
    // plainfile is not a folder, locked fails the writability check, and alias resolves to
    // home/alice.
    FreespacePlaces places{
        {elsewhere.path(), volume + "/missing", volume + "/plainfile", volume + "/locked", volume + "/alias",
         "/tmp"},
        [&](const std::string& folder) { return folder != volume && folder != volume + "/locked"; },
    };
    // The answer names the real folder, not the link to it.
    EXPECT_EQ(freespacePathFor(volume, places), volume + "/home/alice");
    EXPECT_EQ(temporaryDirectoryForPath(volume + "/home", places), volume + "/home/alice");

    // With the link gone, no candidate on the volume is usable.
    places.temporaryCandidates = {elsewhere.path(), volume + "/locked"};
    EXPECT_EQ(freespacePathFor(volume, places), std::nullopt);
    EXPECT_EQ(temporaryDirectoryForPath(volume + "/no/such/path", places), std::nullopt);
}

// The real access check for an ordinary user: the root of a volume owned by root is not
// writable, the user's home folder on it is.
TEST_F(FreespacePathOnTmpfs, AnOrdinaryUserGetsTheHomeFolderOnARootOwnedVolume) {
    constexpr uid_t kNobody = 65534;
    // The test folder must be traversable by nobody, because the tmpfs is mounted below it.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    std::string home = volume + "/home";
    std::filesystem::create_directories(home);
    ASSERT_EQ(::chown(home.c_str(), kNobody, kNobody), 0);

    std::fflush(nullptr);  // or the child repeats what the test program has printed so far
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Supplementary groups and the gid are dropped before the uid, since once the uid is
        // dropped the process can no longer change the others; exit code 2 reports this failure.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
            ::setresuid(kNobody, kNobody, kNobody) != 0) {
            ::_exit(2);
        }
        ::setenv("HOME", home.c_str(), 1);
        ::unsetenv("XDG_CACHE_HOME");
        // With HOME set and XDG_CACHE_HOME unset, the candidates start with home/.cache, which
        // does not exist, and then home, which nobody owns.
        std::optional<std::string> answer = freespacePathFor(volume);
        ::_exit(answer == home ? 0 : 1);
    }
    int status = 0;
    // Only the child's exit code carries the result, because its expectations cannot reach the
    // parent's test report.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: could not drop privileges; 1: wrong free-space path";
}

}  // namespace
}  // namespace korvane
