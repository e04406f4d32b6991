// SPDX-License-Identifier: GPL-3.0-or-later
// Removal and listing over real trees: hook order, hostile entries, mounts inside, failures made
// on purpose, names that are not text, and trees deeper than a path can name.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <set>

#include "FileOperationsTestSupport.h"
#include "platform/FileOperations.h"
#include "platform/TreeWalk.h"
#include "support/ScopedTmpfs.h"
#include "support/TempDir.h"

namespace korvane {
namespace {

using test::exists;
using test::readFile;
using test::RecordingHandler;
using test::TempDir;
using test::writeFile;

// Puts the failing path into the assertion message.
void makeDir(const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path; }

// Every path the hook heard of lies below the first, and comes after its own folder.
void expectFoldersBeforeContents(const std::vector<std::string>& seen) {
    ASSERT_FALSE(seen.empty());
    // For each entry after the first, searches only the earlier entries for its parent. For {top,
    // top/a, top/a/b}, entry 2's parent top/a sits at index 1, so the check passes. An entry whose
    // parent is absent or comes later fails.
    for (std::size_t i = 1; i < seen.size(); ++i) {
        const auto parent =
            std::find(seen.begin(), seen.begin() + static_cast<long>(i), test::parentOf(seen[i]));
        EXPECT_NE(parent, seen.begin() + static_cast<long>(i)) << seen[i] << " came before its folder";
    }
}

// The item is named with a trailing slash, yet the first path heard must be top without it.
TEST(RemoveFileAtPath, HookHearsOfEachFolderBeforeItsContentsIncludingWhatTheHookCreated) {
    TempDir dir;
    const std::string top = dir / "top";
    makeDir(top);
    makeDir(top + "/a");
    makeDir(top + "/a/b");
    writeFile(top + "/a/b/f", "1");
    writeFile(top + "/a/g", "2");
    makeDir(top + "/Korvane X FreeSpace");
    writeFile(top + "/z", "3");

    RecordingHandler h;
    // As the free-space fill does: files made inside the folder by the folder's own hook.
    h.onPath = [&](const std::string& p) {
        if (p == top + "/Korvane X FreeSpace") {
            writeFile(p + "/FreeSpace.0", "fill");
            makeDir(p + "/left");
            writeFile(p + "/left/FreeSpace.1", "fill");
        }
    };
    EXPECT_TRUE(removeFileAtPath(top + "/", &h));

    EXPECT_FALSE(exists(top));
    EXPECT_TRUE(h.errors.empty());
    EXPECT_EQ(h.seen.front(), top);
    expectFoldersBeforeContents(h.seen);
    // Compared as a set because only the folder-before-contents order is fixed; the count of 10
    // rules out any path being heard twice.
    EXPECT_EQ(std::set<std::string>(h.seen.begin(), h.seen.end()),
              (std::set<std::string>{top, top + "/a", top + "/a/b", top + "/a/b/f", top + "/a/g",
                                     top + "/Korvane X FreeSpace", top + "/Korvane X FreeSpace/FreeSpace.0",
                                     top + "/Korvane X FreeSpace/left",
                                     top + "/Korvane X FreeSpace/left/FreeSpace.1", top + "/z"}));
    EXPECT_EQ(h.seen.size(), 10u);
    // Each path still existed when heard, so the hook runs before its item is removed.
    for (std::size_t i = 0; i < h.seen.size(); ++i) EXPECT_TRUE(h.existedWhenSeen[i]) << h.seen[i];
}

TEST(RemoveFileAtPath, HostileEntriesAreRemovedAsThemselvesAndNothingOutsideChanges) {
    test::HangGuard guard;
    TempDir outside;
    writeFile(outside / "secret", "keep me");
    ::chmod((outside / "secret").c_str(), 0640);
    makeDir(outside / "dir");
    writeFile(outside / "dir/inner", "keep me too");
    writeFile(outside / "hardsrc", "shared data");
    // Taken before the hostile tree is built, for the check that nothing outside changed.
    const auto before = test::snapshot(outside.path());

    TempDir dir;
    const std::string top = dir / "top";
    makeDir(top);
    makeDir(top + "/sub");
    // Links to an outside file and an outside folder, a dangling link, a link to a link, a hard
    // link to an outside file and a FIFO. Each must be removed as an entry, never followed or
    // opened.
    ASSERT_EQ(::symlink((outside / "secret").c_str(), (top + "/link_file").c_str()), 0);
    ASSERT_EQ(::symlink(outside.path().c_str(), (top + "/link_dir").c_str()), 0);
    ASSERT_EQ(::symlink("../../../nowhere", (top + "/sub/dangling").c_str()), 0);
    ASSERT_EQ(::symlink("../link_dir", (top + "/sub/link_to_link").c_str()), 0);
    ASSERT_EQ(::link((outside / "hardsrc").c_str(), (top + "/hard").c_str()), 0);
    ASSERT_EQ(::mkfifo((top + "/fifo").c_str(), 0600), 0);
    {
        // Binding a Unix socket to a path creates a socket file there; closing the socket leaves
        // that file in place.
        const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(s, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const std::string sock = top + "/sock";
        // sun_path has a fixed size, and the path together with its NUL must fit.
        ASSERT_LT(sock.size(), sizeof addr.sun_path);
        std::memcpy(addr.sun_path, sock.c_str(), sock.size() + 1);
        ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ::close(s);
    }
    // A character device node can only be made as root, so without root the tree lacks it.
    if (test::runningAsRoot()) {
        ASSERT_EQ(::mknod((top + "/null").c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);
    }

    RecordingHandler h;
    EXPECT_TRUE(removeFileAtPath(top, &h));
    EXPECT_FALSE(exists(top));
    EXPECT_TRUE(h.errors.empty());
    EXPECT_EQ(test::snapshot(outside.path()), before);
    struct stat st {};
    ASSERT_EQ(::stat((outside / "hardsrc").c_str(), &st), 0);
    // A link count of 1 means only the hard link inside top was unlinked, while the outside file
    // kept its data.
    EXPECT_EQ(st.st_nlink, 1u);
    expectFoldersBeforeContents(h.seen);

    // An item that is itself a link, even named with a trailing slash, goes as a link.
    for (const std::string suffix : {"", "/"}) {
        // A trailing slash would normally make path lookup follow the link. The link must still be
        // removed as itself, and heard of under its name without the slash.
        const std::string link = dir / "top_link";
        ASSERT_EQ(::symlink(outside.path().c_str(), link.c_str()), 0);
        RecordingHandler one;
        EXPECT_TRUE(removeFileAtPath(link + suffix, &one));
        EXPECT_FALSE(exists(link));
        EXPECT_EQ(one.seen, std::vector<std::string>{link});
        EXPECT_EQ(test::snapshot(outside.path()), before);
    }
}

class RemoveWithMountsInside : public ::testing::TestWithParam<bool> {};

TEST_P(RemoveWithMountsInside, MountPointsAreRefusedThroughTheErrorHookNeverEnteredNorMoved) {
    KORVANE_REQUIRE_ROOT();
    const bool proceed = GetParam();
    TempDir outside;
    makeDir(outside / "dir");
    writeFile(outside / "dir/inner", "outside folder");
    writeFile(outside / "file", "outside file");
    const auto outsideBefore = test::snapshot(outside.path());

    TempDir dir;
    const std::string top = dir / "top";
    makeDir(top);
    writeFile(top + "/a", "1");
    makeDir(top + "/bind");
    writeFile(top + "/bindfile", "");
    writeFile(top + "/z", "2");
    // Mounted inside top; the listing below shows its mount point as "tmpfs".
    test::ScopedTmpfs tmpfs(top, 1 << 20);
    ASSERT_TRUE(tmpfs.mounted()) << tmpfs.error();
    writeFile(tmpfs.path() + "/data", "on the other file system");
    ::chmod(tmpfs.path().c_str(), 0750);
    const auto tmpfsBefore = test::snapshot(tmpfs.path());
    // Bind mounts of an outside folder and an outside file onto entries inside top.
    test::BindMount bindDir(outside / "dir", top + "/bind");
    test::BindMount bindFile(outside / "file", top + "/bindfile");
    ASSERT_TRUE(bindDir.mounted() && bindFile.mounted());

    // Listed, never entered.
    EXPECT_EQ(subpathsAtPath(top), (std::vector<std::string>{"a", "bind", "bindfile", "tmpfs", "z"}));
    // Not moved either, and the hook, which would make them writable or overwrite them, never
    // hears of them.
    for (const char* name : {"bind", "bindfile", "tmpfs"}) {
        // Answering true must not get past a mount point: the move is refused with EBUSY and the
        // hook is never called.
        RecordingHandler m;
        m.answer = true;
        EXPECT_FALSE(movePath(top + "/" + name, dir / "moved", &m));
        EXPECT_TRUE(m.seen.empty());
        ASSERT_EQ(m.errors.size(), 1u);
        EXPECT_EQ(m.errors[0].code, EBUSY);
        EXPECT_EQ(m.errors[0].path, top + "/" + name);
    }

    RecordingHandler h;
    // Proceed lets the walk report every mount point and go on; Stop ends it at the first one.
    h.answer = proceed;
    EXPECT_FALSE(removeFileAtPath(top, &h));

    std::vector<std::string> errorPaths;
    for (const auto& e : h.errors) {
        errorPaths.push_back(e.path);
        EXPECT_EQ(e.code, EBUSY);
    }
    // In listing order, a comes before bind, so a is gone either way. With Stop, the walk ends at
    // bind and z survives. With Proceed, all three mount points are reported and z is removed,
    // while top stays because it still holds them.
    if (proceed) {
        // One report per mount point; the folder left holding them is not reported again.
        EXPECT_EQ(errorPaths, (std::vector<std::string>{top + "/bind", top + "/bindfile", top + "/tmpfs"}));
        EXPECT_FALSE(exists(top + "/z"));
    } else {
        EXPECT_EQ(errorPaths, std::vector<std::string>{top + "/bind"});
        EXPECT_TRUE(exists(top + "/z"));
    }
    EXPECT_FALSE(exists(top + "/a"));
    // The hook heard only of top and the plain files, never of a mount point or anything beneath
    // one.
    for (const auto& p : h.seen) {
        EXPECT_TRUE(p == top || p == top + "/a" || p == top + "/z") << "hook heard of " << p;
    }
    EXPECT_EQ(test::snapshot(tmpfs.path()), tmpfsBefore);
    EXPECT_EQ(test::snapshot(outside.path()), outsideBefore);
}

INSTANTIATE_TEST_SUITE_P(ErrorAnswer, RemoveWithMountsInside, ::testing::Bool(),
                         [](const auto& p) { return p.param ? "Proceed" : "Stop"; });

// removed is the expected result of the call and the fate of top and locked; zRemoved is whether
// the walk reached z after the error.
struct FailureCase {
    const char* name;
    bool answer;
    bool fixInHook;  // the error hook clears the lock, as the engine's makes an item deletable
    bool removed;
    bool zRemoved;
};

class RemoveWithLockedFile : public ::testing::TestWithParam<FailureCase> {};

// Stop leaves locked, z and top, with only a removed. ProceedUnfixed retries once, fails again,
// goes on to remove z, and leaves top holding locked. ProceedFixed retries after the flag is
// cleared and removes everything.
TEST_P(RemoveWithLockedFile, ErrorHookAnswerDecidesAndProceedRetriesOnce) {
    KORVANE_REQUIRE_ROOT();
    const FailureCase& c = GetParam();
    TempDir dir;
    const std::string top = dir / "top";
    makeDir(top);
    writeFile(top + "/a", "1");
    writeFile(top + "/locked", "2");
    writeFile(top + "/z", "3");
    test::ImmutableFile lock(top + "/locked");
    if (!lock.locked()) GTEST_SKIP() << "this file system has no immutable flag";

    RecordingHandler h;
    h.onError = [&](const FileOperationError&) {
        if (c.fixInHook) test::setImmutable(top + "/locked", false);
        return c.answer;
    };
    EXPECT_EQ(removeFileAtPath(top, &h), c.removed);

    ASSERT_EQ(h.errors.size(), 1u);
    EXPECT_EQ(h.errors[0].path, top + "/locked");
    EXPECT_EQ(h.errors[0].code, EPERM);
    // The error text must be the system's message for the code.
    EXPECT_EQ(h.errors[0].error, std::strerror(EPERM));
    EXPECT_EQ(exists(top), !c.removed);
    EXPECT_EQ(exists(top + "/locked"), !c.removed);
    EXPECT_FALSE(exists(top + "/a"));
    EXPECT_EQ(exists(top + "/z"), !c.zRemoved);
}

INSTANTIATE_TEST_SUITE_P(Answers, RemoveWithLockedFile,
                         ::testing::Values(FailureCase{"Stop", false, false, false, false},
                                           FailureCase{"ProceedUnfixed", true, false, false, true},
                                           FailureCase{"ProceedFixed", true, true, true, true}),
                         [](const auto& p) { return std::string(p.param.name); });

// A missing start item gives a single ENOENT report even with a true answer, and the hook hears
// nothing.
TEST(RemoveFileAtPath, MissingItemIsReportedAndNothingHeard) {
    TempDir dir;
    RecordingHandler h;
    h.answer = true;
    EXPECT_FALSE(removeFileAtPath(dir / "nothing", &h));
    EXPECT_TRUE(h.seen.empty());
    ASSERT_EQ(h.errors.size(), 1u);
    EXPECT_EQ(h.errors[0].code, ENOENT);
    EXPECT_EQ(h.errors[0].path, dir / "nothing");
}

TEST(SubpathsAtPath, ParentsComeBeforeTheirContentsAndLinksAreNotFollowed) {
    TempDir outside;
    writeFile(outside / "not_listed", "x");
    TempDir dir;
    const std::string top = dir / "top";
    makeDir(top);
    makeDir(top + "/a");
    makeDir(top + "/a/b");
    writeFile(top + "/a/b/c", "");
    writeFile(top + "/a/d", "");
    writeFile(top + "/e", "");
    ASSERT_EQ(::symlink(outside.path().c_str(), (top + "/l").c_str()), 0);

    // Paths are relative to the start, with each folder directly before its contents. The link l
    // is listed but not entered.
    EXPECT_EQ(subpathsAtPath(top), (std::vector<std::string>{"a", "a/b", "a/b/c", "a/d", "e", "l"}));
    EXPECT_EQ(subpathsAtPath(top + "/"), subpathsAtPath(top));
    // A start that is a link, a plain file or a missing path gives an empty list.
    EXPECT_TRUE(subpathsAtPath(top + "/l").empty());  // the start itself is not followed either
    EXPECT_TRUE(subpathsAtPath(top + "/e").empty());
    EXPECT_TRUE(subpathsAtPath(dir / "nothing").empty());
}

TEST(FileOperations, NamesThatAreNotTextSurviveEveryOperation) {
    TempDir dir;
    const std::string top = dir / "top";
    const std::string bad = "\xff\xfe not utf-8";
    const std::string newline = "line\nbreak";
    const std::string sub = "\xc3(\n";
    makeDir(top);
    writeFile(top + "/" + bad, "1");
    writeFile(top + "/" + newline, "2");
    makeDir(top + "/" + sub);
    writeFile(top + "/" + sub + "/-dash", "3");

    // The expected order matches ascending unsigned bytes: 'l' (0x6c), then 0xc3, then 0xff.
    EXPECT_EQ(subpathsAtPath(top), (std::vector<std::string>{newline, sub, sub + "/-dash", bad}));

    RecordingHandler h;
    // The target name has a byte above 0x7f and ends in a newline; both must pass through
    // unchanged.
    EXPECT_TRUE(movePath(top + "/" + newline, top + "/\x80moved\n", &h));
    EXPECT_EQ(readFile(top + "/\x80moved\n"), "2");
    EXPECT_TRUE(moveItem(top + "/" + sub, top + "/" + sub + "2").ok());

    EXPECT_TRUE(removeFileAtPath(top, &h));
    EXPECT_FALSE(exists(top));
    EXPECT_TRUE(h.errors.empty());
    const std::set<std::string> seen(h.seen.begin(), h.seen.end());
    // The paths heard during removal are the names after the moves, byte for byte.
    for (const auto& p : {top + "/" + bad, top + "/\x80moved\n", top + "/" + sub + "2/-dash"}) {
        EXPECT_EQ(seen.count(p), 1u) << p;
    }
}

// Builds `levels` nested folders named `name` + level under `top` (through descriptors, as
// the path soon outgrows PATH_MAX) with a file at the bottom; answers the file's path.
std::string buildDeepTree(const std::string& top, int levels, const std::string& name) {
    // Goes down one level at a time with mkdirat and openat relative to the previous descriptor,
    // so no full path is ever resolved, and at most two descriptors are open at once. A failed
    // mkdirat is ignored; if the openat that follows it fails, the loop stops.
    std::string path = top;
    int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; i < levels && fd >= 0; ++i) {
        const std::string n = name + std::to_string(i);
        ::mkdirat(fd, n.c_str(), 0700);
        const int next = ::openat(fd, n.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = next;
        path += "/" + n;
    }
    // An empty result marks failure, which callers check before using the path.
    if (fd < 0) return {};
    const int f = ::openat(fd, "bottom", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ::close(f);
    ::close(fd);
    return path + "/bottom";
}

TEST(FileOperations, TreeDeeperThanPathMaxIsListedMovedAndRemoved) {
    TempDir dir;
    const std::string top = dir / "deep";
    makeDir(top);
    // Each level adds 198 characters (a 197-character name plus '/'), so 40 levels add 7920
    // characters below top. Every single name stays short enough to be valid.
    const std::string bottom = buildDeepTree(top, 40, std::string(197, 'n'));
    ASSERT_GT(bottom.size(), static_cast<std::size_t>(PATH_MAX));

    const auto subpaths = subpathsAtPath(top);
    // 40 folders plus the bottom file.
    ASSERT_EQ(subpaths.size(), 41u);
    for (std::size_t i = 1; i < subpaths.size(); ++i)
        EXPECT_EQ(subpaths[i].rfind(subpaths[i - 1] + "/", 0), 0u);
    EXPECT_EQ(top + "/" + subpaths.back(), bottom);

    // Both ends of a move can be longer than PATH_MAX; the parent is opened a name at a time.
    RecordingHandler h;
    // Renamed within the deepest folder, so both ends of the move have paths longer than PATH_MAX.
    const std::string moved = test::parentOf(bottom) + "/moved";
    EXPECT_TRUE(movePath(bottom, moved, &h));
    EXPECT_EQ(h.seen, std::vector<std::string>{bottom});
    // Entries 0 to 39 are the folders and 40 was bottom, so the last entry is now the deepest
    // folder plus "/moved".
    EXPECT_EQ(subpathsAtPath(top).back(), subpaths[39] + "/moved");

    // A subtree named by a path longer than PATH_MAX, then the whole tree.
    const std::string mid = top + "/" + subpaths[30];
    ASSERT_GT(mid.size(), static_cast<std::size_t>(PATH_MAX));
    RecordingHandler sub;
    // subpaths[30] is the folder at index 30. Removing it hears folders 30 through 39 and the
    // moved file, 11 paths, and leaves entries 0 through 29, that is, 30.
    EXPECT_TRUE(removeFileAtPath(mid, &sub));
    EXPECT_EQ(sub.seen.size(), 11u);
    EXPECT_EQ(sub.seen.back(), moved);
    EXPECT_EQ(subpathsAtPath(top).size(), 30u);

    RecordingHandler all;
    EXPECT_TRUE(removeFileAtPath(top, &all));
    // top plus the 30 entries that remain.
    EXPECT_EQ(all.seen.size(), 31u);
    EXPECT_TRUE(all.errors.empty());
    EXPECT_FALSE(exists(top));
}

TEST(FileOperations, WalkDeeperThanItsOpenFoldersReopensThemAndHoldsFewDescriptors) {
    TempDir dir;
    const std::string top = dir / "deep";
    makeDir(top);
    // Three times as deep as the walk keeps folders open, so it has to reopen folders on its way
    // back up.
    const int levels = static_cast<int>(3 * kOpenFoldersPerWalk);
    const std::string bottom = buildDeepTree(top, levels, "d");
    ASSERT_FALSE(bottom.empty());
    EXPECT_EQ(subpathsAtPath(top).size(), static_cast<std::size_t>(levels) + 1);

    const std::size_t before = test::openDescriptorCount();
    std::size_t most = 0;
    RecordingHandler h;
    // Records the highest descriptor count seen at any hook call during the walk.
    h.onPath = [&](const std::string&) { most = std::max(most, test::openDescriptorCount()); };
    EXPECT_TRUE(removeFileAtPath(top, &h));
    EXPECT_FALSE(exists(top));
    // top, the levels folders and the bottom file.
    EXPECT_EQ(h.seen.size(), static_cast<std::size_t>(levels) + 2);
    EXPECT_EQ(h.seen.back(), bottom);
    // The peak may exceed the starting count by at most the walk's open folders plus 2. Afterwards
    // the count is back to where it started, so no descriptor is left open.
    EXPECT_LE(most, before + kOpenFoldersPerWalk + 2);
    EXPECT_EQ(test::openDescriptorCount(), before);
}

TEST(RemoveFileAtPath, FolderMovedAwayDuringTheWalkIsNotFollowedBack) {
    TempDir outside;
    TempDir dir;
    const std::string top = dir / "deep";
    makeDir(top);
    const int levels = static_cast<int>(3 * kOpenFoldersPerWalk);
    const std::string bottom = buildDeepTree(top, levels, "d");
    ASSERT_FALSE(bottom.empty());
    // The path down through d0 to d49, the folder that holds d50.
    std::string d49 = top;
    for (int i = 0; i < 50; ++i) d49 += "/d" + std::to_string(i);

    // While the walk is far below it, d50 leaves the tree; its outer folders have no open
    // descriptor then, so the walk would come back up through ".." into `outside`.
    RecordingHandler h;
    h.answer = true;
    // Runs when bottom is heard, the deepest point of the walk, and moves d50 with everything
    // still inside it out to outside.
    h.onPath = [&](const std::string& p) {
        if (p == bottom) {
            ASSERT_EQ(::rename((d49 + "/d50").c_str(), (outside / "d50").c_str()), 0);
        }
    };
    // Even with a true answer the removal fails. A single ESTALE is reported against d49, the
    // folder the walk could not get back up to, and both d49 and the moved d50 survive.
    EXPECT_FALSE(removeFileAtPath(top, &h));
    ASSERT_EQ(h.errors.size(), 1u);
    EXPECT_EQ(h.errors[0].code, ESTALE);
    EXPECT_EQ(h.errors[0].path, d49);
    EXPECT_TRUE(exists(outside / "d50"));
    EXPECT_TRUE(exists(d49));
}

}  // namespace
}  // namespace korvane
