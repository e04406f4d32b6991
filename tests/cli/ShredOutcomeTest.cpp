// SPDX-License-Identifier: GPL-3.0-or-later
// What korvane shred says about what it did not do, and the operands it refuses outright.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "KorvaneProcess.h"
#include "platform/UniqueFd.h"
#include "support/ScopedTmpfs.h"
#include "support/TempDir.h"
#include "support/TestVolume.h"

namespace korvane::test {
namespace {

// The test folders' names hold no quote or blank (mkdtemp under /tmp).
bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

class ShredOutcome : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(setSetting(home, "ConfirmFiles", "no")); }
    KorvaneHome home;
    TempDir work;
};

class RefusedOperand : public ShredOutcome, public ::testing::WithParamInterface<const char*> {};

// As rm does: a path ending in . or .. names a folder by another name (the one the user stands
// in, or its parent), and / is everything. Nothing is touched, not even the other operands.
TEST_P(RefusedOperand, IsRefusedBeforeAnythingIsTouched) {
    ASSERT_EQ(::mkdir((work / "dot").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((work / "dot/sub").c_str(), 0755), 0);
    writeFile(work / "dot/sub/f", "data");
    writeFile(work / "dot/other", "other");

    const Finished r = runKorvane(home, {"shred", "--yes", work / "dot/other", GetParam()}, work / "dot/sub");

    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find(std::string("korvane: refusing to shred ") + GetParam() + ": "), std::string::npos)
        << r.err;
    EXPECT_EQ(readFile(work / "dot/sub/f"), "data");
    EXPECT_EQ(readFile(work / "dot/other"), "other");
}

INSTANTIATE_TEST_SUITE_P(Operands, RefusedOperand,
                         ::testing::Values(".", "..", "./", "../", "../sub/.", "/", "//", "/.."));

// `shred /dev/sdb` erases a disk; removing a node would destroy nothing. Refused like any
// operand that shows a mistake, before anything is touched.
class RefusedNode : public ShredOutcome, public ::testing::WithParamInterface<mode_t> {};

TEST_P(RefusedNode, IsNotTakenForAFile) {
    const std::string node = work / "node";
    if (GetParam() == S_IFSOCK) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(node.size(), sizeof address.sun_path);
        std::memcpy(address.sun_path, node.c_str(), node.size() + 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    } else if (GetParam() != S_IFIFO && ::geteuid() != 0) {
        GTEST_SKIP() << "making a device node needs root";
    } else {
        ASSERT_EQ(::mknod(node.c_str(), GetParam() | 0600, makedev(7, 200)), 0);
    }
    writeFile(work / "other", "other");

    const Finished r = runKorvane(home, {"shred", "--yes", "other", "node"}, work.path());

    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("korvane: refusing to shred node: it is a"), std::string::npos) << r.err;
    EXPECT_TRUE(exists(node));
    EXPECT_EQ(readFile(work / "other"), "other");
}

INSTANTIATE_TEST_SUITE_P(Kinds, RefusedNode, ::testing::Values(S_IFBLK, S_IFCHR, S_IFIFO, S_IFSOCK),
                         [](const auto& c) { return std::to_string(c.index); });

// An operand inside another operand's folder goes with it: said once, not a failure.
TEST_F(ShredOutcome, AnOperandInsideAnotherIsShreddedWithIt) {
    ASSERT_EQ(::mkdir((work / "d").c_str(), 0755), 0);
    writeFile(work / "d/f", "data");
    const Finished r = runKorvane(home, {"shred", "--yes", "d/f", "d"}, work.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(occurrences(r.err, "d/f lies inside " + work / "d" + ": it goes with that item"), 1u) << r.err;
    EXPECT_EQ(r.err.find("not shredded"), std::string::npos) << r.err;
    EXPECT_TRUE(folderEntries(work.path()).empty());
}

// Under a file-size limit (ulimit -f) a write past it fails instead of killing korvane in the
// middle of a run: a file whose data reaches past the limit keeps its name and is said, one
// within it is destroyed (only the run past its end met the limit).
TEST_F(ShredOutcome, AFileSizeLimitEndsWritesNotTheRun) {
    writeFile(work / "small", std::string(10000, 's'));
    writeFile(work / "big", std::string(1 << 20, 'b'));
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit limited = old;
    limited.rlim_cur = 200 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const Finished r = runKorvane(home, {"shred", "--yes", "small", "big"}, work.path());
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old), 0);

    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_FALSE(exists(work / "small"));
    EXPECT_TRUE(exists(work / "big"));
    EXPECT_NE(r.err.find("big: not overwritten: File too large"), std::string::npos) << r.err;
    EXPECT_EQ(folderEntries(work.path()), std::vector<std::string>{"big"}) << "a holding folder left behind";
}

// A path longer than PATH_MAX names a file all the same: korvane reaches it folder by folder.
TEST_F(ShredOutcome, AFileDeeperThanPathMaxIsShredded) {
    const std::string level(120, 'd');
    std::string path = work.path();
    std::vector<UniqueFd> folders;  // each level's folder, for the test's own clean-up
    folders.emplace_back(::open(work.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    while (path.size() <= PATH_MAX) {
        ASSERT_EQ(::mkdirat(folders.back().get(), level.c_str(), 0700), 0);
        folders.emplace_back(
            ::openat(folders.back().get(), level.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_TRUE(folders.back());
        path += "/" + level;
    }
    {
        const UniqueFd file(
            ::openat(folders.back().get(), "f", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        ASSERT_TRUE(file);
        ASSERT_EQ(::write(file.get(), "deep", 4), 4);
    }

    const Finished r = runKorvane(home, {"shred", "--yes", path + "/f"});

    EXPECT_EQ(r.exitCode, 0) << r.err;
    struct stat st {};
    EXPECT_NE(::fstatat(folders.back().get(), "f", &st, AT_SYMLINK_NOFOLLOW), 0);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_TRUE(folderEntries("/proc/self/fd/" + std::to_string(folders.back().get())).empty());
    // Removed from the bottom up: a path-based removal would stop at PATH_MAX.
    for (std::size_t i = folders.size() - 1; i > 0; --i)
        ::unlinkat(folders[i - 1].get(), level.c_str(), AT_REMOVEDIR);
}

TEST_F(ShredOutcome, AnOperandGivenTwiceIsShreddedOnce) {
    writeFile(work / "dup.txt", "1");
    const Finished r =
        runKorvane(home, {"shred", "--yes", "dup.txt", work / "dup.txt", "./dup.txt"}, work.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(exists(work / "dup.txt"));
    EXPECT_EQ(occurrences(r.err, "korvane: done with "), 1u) << r.err;
}

// A name with a line end in it is said as the shell would quote it: one line, pasteable.
TEST_F(ShredOutcome, OddNamesAreQuotedAsTheShellQuotesThem) {
    ASSERT_TRUE(setSetting(home, "ConfirmFiles", "yes"));
    writeFile(work / "two\nlines.txt", "1");
    const Finished r = runKorvane(home, {"shred", work / "two\nlines.txt"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("korvane: not shredded (answered No): '" + work / "two'$'\\n''lines.txt'\n"),
              std::string::npos)
        << r.err;
}

// Data still named elsewhere is not overwritten (that would destroy a file the user did not
// choose); the run says so and fails. Given by all its names, the data goes with the last one.
TEST_F(ShredOutcome, AHardLinkedFileSaysItsDataSurvivesElsewhere) {
    writeFile(work / "hl1", "linked data");
    ASSERT_EQ(::link((work / "hl1").c_str(), (work / "hl2").c_str()), 0);

    const Finished one = runKorvane(home, {"shred", "--yes", "hl1"}, work.path());
    EXPECT_EQ(one.exitCode, 1) << one.err;
    EXPECT_NE(one.err.find("hl1: not overwritten: its data has 1 more name outside what you chose; only this "
                           "name was removed"),
              std::string::npos)
        << one.err;
    EXPECT_FALSE(exists(work / "hl1"));
    EXPECT_EQ(readFile(work / "hl2"), "linked data");

    ASSERT_EQ(::link((work / "hl2").c_str(), (work / "hl3").c_str()), 0);
    const Finished both = runKorvane(home, {"shred", "--yes", "hl2", "hl3"}, work.path());
    EXPECT_EQ(both.exitCode, 0) << both.err;
    EXPECT_EQ(both.err.find("not overwritten"), std::string::npos) << both.err;
    EXPECT_TRUE(folderEntries(work.path()).empty());
}

// Each failure names the item, what was left and the system's reason, with status 1.
struct FailureCase {
    const char* name;
    // Prepares the item under `root` (a folder of the test) and answers the operand.
    std::string (*setUp)(const std::string& root);
    const char* reason;
};

std::string immutableFileInAFolder(const std::string& root) {
    ::mkdir((root + "/d").c_str(), 0755);
    writeFile(root + "/d/locked", "locked");
    writeFile(root + "/d/other", "other");
    return run("chattr +i '" + root + "/d/locked'") ? root + "/d" : std::string();
}

std::string fileOnAReadOnlyBind(const std::string& root) {
    ::mkdir((root + "/rw").c_str(), 0755);
    ::mkdir((root + "/ro").c_str(), 0755);
    writeFile(root + "/rw/f", "data");
    if (!run("mount --bind '" + root + "/rw' '" + root + "/ro'")) return {};
    return run("mount -o remount,ro,bind '" + root + "/ro'") ? root + "/ro/f" : std::string();
}

// The disk under an ext4 stops taking writes before the run: nothing of the overwrite arrives,
// and the file keeps its name.
std::unique_ptr<Ext4OnFailingDisk> gFailingDisk;
std::string fileOnAFailingDisk(const std::string& root) {
    gFailingDisk = std::make_unique<Ext4OnFailingDisk>(root, 96LL << 20);
    if (!gFailingDisk->mounted()) return {};
    const std::string item = gFailingDisk->volume().path() + "/f";
    writeFile(item, std::string(200000, 'x'));
    if (!gFailingDisk->volume().sync() || !gFailingDisk->failWrites().empty()) return {};
    return item;
}

std::string aMountInsideTheItem(const std::string& root) {
    ::mkdir((root + "/d").c_str(), 0755);
    ::mkdir((root + "/d/bound").c_str(), 0755);
    writeFile(root + "/d/f", "data");
    return run("mount -t tmpfs -o size=1m none '" + root + "/d/bound'") ? root + "/d" : std::string();
}

class ShredFailure : public ShredOutcome, public ::testing::WithParamInterface<FailureCase> {
protected:
    void TearDown() override {
        run("chattr -i '" + work / "d/locked" + "'");
        run("umount '" + work / "ro" + "'");
        run("umount '" + work / "d/bound" + "'");
        gFailingDisk.reset();
    }
};

TEST_P(ShredFailure, NamesTheItemAndTheSystemsReason) {
    KORVANE_REQUIRE_ROOT();
    const std::string item = GetParam().setUp(work.path());
    if (item.empty()) GTEST_SKIP() << "could not prepare " << GetParam().name;

    const Finished r = runKorvane(home, {"shred", "--yes", item});

    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_TRUE(exists(item));
    EXPECT_NE(r.err.find("korvane: not shredded: " + item + "\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(GetParam().reason), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShredFailure,
    ::testing::Values(
        FailureCase{"ImmutableFile", immutableFileInAFolder,
                    "/d/locked: name not shredded: "
                    "Operation not permitted"},
        FailureCase{"ReadOnlyBind", fileOnAReadOnlyBind, ": Read-only file system"},
        FailureCase{"MountInside", aMountInsideTheItem,
                    "/d/bound: name not shredded: Device or resource busy (another file system is "
                    "mounted here)"},
        FailureCase{"FailingDisk", fileOnAFailingDisk, "/f: not overwritten: Input/output error"}),
    [](const auto& c) { return std::string(c.param.name); });

// The items' outcome stays what it was; only the log is lost, and that is said.
TEST_F(ShredOutcome, ALogThatCannotBeWrittenIsSaid) {
    KORVANE_REQUIRE_ROOT();
    ASSERT_TRUE(setSetting(home, "ActivityLog", "yes"));
    const std::string logFolder = home.path() + "/state/Korvane X";
    ASSERT_EQ(::mkdir((home.path() + "/state").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(logFolder.c_str(), 0700), 0);
    if (!run("chattr +i '" + logFolder + "'")) GTEST_SKIP() << "no immutable folders here";
    writeFile(work / "a.txt", "1");

    const Finished r = runKorvane(home, {"shred", "--yes", work / "a.txt"});
    run("chattr -i '" + logFolder + "'");

    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(exists(work / "a.txt"));
    EXPECT_NE(r.err.find("korvane: the activity log was not written to " + home.logFile() +
                         ": Operation not permitted"),
              std::string::npos)
        << r.err;
}

// On btrfs an overwrite lands on new blocks: the item is confirmed like one on a solid-state
// disk, and the warning is said even when the settings ask nothing.
TEST_F(ShredOutcome, AnItemOnACopyOnWriteFileSystemIsWarnedAbout) {
    KORVANE_REQUIRE_ROOT();
    TestVolume volume(work.path(), {.kind = FsKind::Btrfs, .bytes = 128 << 20});
    KORVANE_REQUIRE_VOLUME(volume);
    writeFile(volume.path() + "/a.txt", "1");
    writeFile(volume.path() + "/b.txt", "2");

    const Finished asked = runKorvane(home, {"shred", "--yes", volume.path() + "/a.txt"});
    // Its name is gone, its old blocks are not: not destroyed, and said with what to do.
    EXPECT_EQ(asked.exitCode, 1) << asked.err;
    EXPECT_FALSE(exists(volume.path() + "/a.txt"));
    EXPECT_NE(
        asked.err.find("a.txt: its old blocks remain: btrfs writes new blocks for every overwrite; shred "
                       "the free space of " +
                       volume.path() + " to reach them"),
        std::string::npos)
        << asked.err;
    EXPECT_NE(asked.err.find("It lies on a copy-on-write file system (btrfs) "), std::string::npos)
        << asked.err;

    ASSERT_TRUE(setSetting(home, "ConfirmSSD", "no"));
    const Finished unasked = runKorvane(home, {"shred", volume.path() + "/b.txt"});
    EXPECT_EQ(unasked.exitCode, 1) << unasked.err;
    EXPECT_EQ(unasked.err.find("== Shred this item? =="), std::string::npos) << unasked.err;
    EXPECT_NE(unasked.err.find("korvane: warning: " + volume.path() +
                               "/b.txt is on a copy-on-write file system (btrfs)"),
              std::string::npos)
        << unasked.err;
}

struct OutputCase {
    std::vector<std::string> args;
    Input output;
};

class OutputThatDidNotArrive : public ::testing::TestWithParam<OutputCase> {};

// As coreutils' commands do: output that was not written is a failure, not a success.
TEST_P(OutputThatDidNotArrive, IsAWriteErrorWithStatus1) {
    KorvaneHome home;
    KorvaneProcess p(home, GetParam().args, GetParam().output);
    const Finished r = p.wait();
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("korvane: write error"), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Commands, OutputThatDidNotArrive,
                         ::testing::Values(OutputCase{{"volumes"}, Input::NullWithOutputFull},
                                           OutputCase{{"settings"}, Input::NullWithOutputFull},
                                           OutputCase{{"--version"}, Input::NullWithOutputFull},
                                           OutputCase{{"--help"}, Input::NullWithOutputFull},
                                           OutputCase{{"volumes"}, Input::NullWithOutputClosed},
                                           OutputCase{{"settings", "ActivityLog"},
                                                      Input::NullWithOutputClosed}));

}  // namespace
}  // namespace korvane::test
