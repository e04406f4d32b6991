// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>

#include "platform/FileOperations.h"
#include "platform/Paths.h"
#include "shred/NameShredder.h"
#include "support/EngineFakes.h"
#include "support/ScopedTmpfs.h"
#include "support/TempDir.h"

namespace korvane {
namespace {

using test::TempDir;

class NameShredderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The pause hook is replaced with one that returns at once, so any wait the engine asks
        // for costs no time. HoldingFoldersOfOneSecondStayUniqueWithoutWaiting relies on this to
        // finish in under four seconds.
        h.engine.setPause([](std::chrono::milliseconds) {});
        // One fixed-pattern pass keeps the files small and the test fast.
        h.set(SettingKey::NumberOfWrites, 2);
        // Pattern code 3 is zeros, as the summary rows in OverwritePlanTest show. NumberOfWrites 2
        // gives one pass per chunk, because positions 2 to 11 count one less.
        h.set(SettingKey::OverwritePattern, 3);
    }

    // Every entry below dir, relative, by lstat.
    static std::set<std::string> listing(const std::string& dir) {
        // Putting the paths into a set sorts them and drops duplicates, so the checks do not
        // depend on the order of the walk.
        auto v = subpathsAtPath(dir);
        return {v.begin(), v.end()};
    }
    // A name passes only if it is 9 to 32 characters long and every character is an ASCII letter
    // or digit. For example, "abc" fails on length and "abcd_efghi" fails on the underscore. The
    // cast to unsigned char keeps isalnum defined for bytes above 0x7F, like those in the
    // non-UTF-8 names used below.
    static bool isRandomName(const std::string& name) {
        if (name.size() < 9 || name.size() > 32) return false;
        return std::all_of(name.begin(), name.end(),
                           [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
    }
    // rfind with position 0 only tests for the prefix "Rename ". These lines appear only with
    // ActivityLog and LogFilenames both on, as RenameLinesOnlyWithLogFilenames shows.
    std::vector<std::string> renameLines() const {
        std::vector<std::string> out;
        for (const auto& l : h.logLines.lines())
            if (l.rfind("Rename ", 0) == 0) out.push_back(l);
        return out;
    }

    test::EngineHarness h;
    // The run state shares the harness's random source. The tests set and clear its
    // nameShreddingPhase and mRenameInProgress flags around calls, as a run would.
    RunState run{h.random};
};

TEST_F(NameShredderTest, RandomNamesUseTheAlphabetAndLengthRange) {
    NameShredder s(h.engine, run);
    std::map<char, int> counts;
    std::set<std::size_t> lengths;
    // Twenty thousand names are enough for both ends of the length range and every symbol to turn
    // up.
    for (int i = 0; i < 20000; ++i) {
        char buf[kRandomNameBuffer];
        // randomizeName leaves a NUL-terminated string in buf, which is what lets std::string(buf)
        // read it.
        s.randomizeName(buf);
        const std::string name(buf);
        ASSERT_TRUE(isRandomName(name)) << name;
        lengths.insert(name.size());
        for (char c : name) ++counts[c];
    }
    EXPECT_EQ(*lengths.begin(), 9u);
    EXPECT_EQ(*lengths.rbegin(), 32u);
    // There are 62 distinct symbols: 26 capitals, 26 small letters and 10 digits.
    EXPECT_EQ(counts.size(), 62u);
    // "A" and "B" stand twice in the 64-symbol alphabet.
    EXPECT_GT(counts['A'], counts['C'] * 3 / 2);
    // A doubled symbol should come up about twice as often as the others. Requiring only 1.5 times
    // leaves room for chance. The integer division rounds the bound down, so 1000 draws of "z"
    // give a bound of 1500.
    EXPECT_GT(counts['B'], counts['z'] * 3 / 2);
}

TEST_F(NameShredderTest, TreeGetsRandomNamesDeepestFoldersLastThenIsRemoved) {
    h.set(SettingKey::ActivityLog, 1);
    h.set(SettingKey::LogFilenames, 1);
    TempDir dir;
    const std::string item = dir / "D";
    ::mkdir(item.c_str(), 0755);
    ::mkdir((item + "/E").c_str(), 0755);
    ::mkdir((item + "/E/F").c_str(), 0755);
    test::writeFile(item + "/top.txt", "1");
    test::writeFile(item + "/E/mid.txt", "22");
    test::writeFile(item + "/E/F/deep.txt", "333");
    // The "._" prefix marks a companion of deep.txt. The listing and rename checks below expect it
    // to be destroyed, not renamed.
    test::writeFile(item + "/E/F/._deep.txt", "companion");
    test::writeFile(item + "/E/F/bad\xff\xfe name", "not utf-8");
    test::writeFile(item + "/E/F/line\nbreak", "newline");

    NameShredder s(h.engine, run);
    std::int64_t total = 0;
    // The phase flag is held only around moveAndRename and is cleared before the removal, in the
    // same order a run uses.
    run.nameShreddingPhase = true;
    auto top = s.moveAndRename(item, total);
    run.nameShreddingPhase = false;
    ASSERT_TRUE(top.has_value());
    EXPECT_FALSE(test::exists(item));
    EXPECT_EQ(parentPath(*top), dir.path());
    // The holding folder is made beside the item, and its name begins with "Korvane X Items (".
    EXPECT_EQ(lastPathComponent(*top).rfind("Korvane X Items (", 0), 0u);

    // Every name below the holding folder is random; the companion was destroyed, not renamed.
    const auto after = listing(*top);
    EXPECT_EQ(after.size(), 8u);  // D, E, F and five files
    for (const auto& rel : after) {
        std::size_t start = 0;
        // Each path is split at every "/". For "a/b/c", the loop checks "a" and "b", and the line
        // after it checks the last part, "c".
        for (std::size_t end; (end = rel.find('/', start)) != std::string::npos; start = end + 1)
            EXPECT_TRUE(isRandomName(rel.substr(start, end - start))) << rel;
        EXPECT_TRUE(isRandomName(rel.substr(start))) << rel;
    }
    // Each file present when the files pass began was renamed exactly once.
    std::map<std::string, int> renamedFrom;
    std::vector<std::string> folderOrder;
    for (const auto& line : renameLines()) {
        // Every line has the form "Rename <from> to <to>", and 7 is the length of "Rename ".
        const std::string from = line.substr(7, line.find(" to ") - 7);
        ++renamedFrom[lastPathComponent(from)];
        // Random names are at least 9 characters long, so a one-character source name can only be
        // one of the folders D, E or F.
        if (lastPathComponent(from).size() == 1) folderOrder.push_back(lastPathComponent(from));
    }
    for (const char* f : {"top.txt", "mid.txt", "deep.txt", "bad\xff\xfe name", "line\nbreak"})
        EXPECT_EQ(renamedFrom[f], 1) << f;
    EXPECT_EQ(renamedFrom["._deep.txt"], 0);
    // Folders are renamed deepest first, so each rename happens after everything below that folder
    // already has its new name.
    EXPECT_EQ(folderOrder, (std::vector<std::string>{"F", "E", "D"}));
    // The renamed files' data, as it was: their overwrites while being renamed kept each length.
    EXPECT_EQ(total, 1 + 2 + 3 + 9 + 7);

    // Removal through the hook: everything goes, every path is logged.
    const std::size_t labelsBefore = h.display.activities.size();
    EXPECT_TRUE(removeFileAtPath(*top, &s));
    EXPECT_FALSE(test::exists(*top));
    EXPECT_EQ(h.display.activities.size() - labelsBefore, 5u) << "each file overwritten once more on removal";
    const auto lines = h.logLines.lines();
    // There are nine success lines, one for every entry removed; the streamed message lists them.
    EXPECT_EQ(
        std::count_if(lines.begin(), lines.end(),
                      [](const std::string& l) { return l.rfind("File shredded successfully: ", 0) == 0; }),
        9)
        << "the holding folder, three folders and five files";
}

TEST_F(NameShredderTest, DroppedFileIsOverwrittenOnEveryMove) {
    TempDir dir;
    test::writeFile(dir / "a.txt", "secret");
    NameShredder s(h.engine, run);
    std::int64_t total = 0;
    auto top = s.moveAndRename(dir / "a.txt", total);
    ASSERT_TRUE(top);
    // A single dropped file gets two activities here: one when it enters the holding folder and
    // one when it gets its random name. Removal then adds a third.
    EXPECT_EQ(h.display.activities.size(), 2u) << "entering the holding folder, then getting its random name";
    ASSERT_TRUE(removeFileAtPath(*top, &s));
    EXPECT_EQ(h.display.activities.size(), 3u);
    // After removal, nothing is left in the temporary folder: neither the file nor its holding
    // folder.
    EXPECT_TRUE(listing(dir.path()).empty());
}

TEST_F(NameShredderTest, RenameLinesOnlyWithLogFilenames) {
    // ActivityLog is on but LogFilenames is not, so success lines are written but rename lines are
    // not.
    h.set(SettingKey::ActivityLog, 1);
    TempDir dir;
    ::mkdir((dir / "d").c_str(), 0700);
    test::writeFile(dir / "d/f", "x");
    NameShredder s(h.engine, run);
    std::int64_t total = 0;
    run.nameShreddingPhase = true;
    auto top = s.moveAndRename(dir / "d", total);
    run.nameShreddingPhase = false;
    ASSERT_TRUE(top);
    EXPECT_TRUE(h.logLines.lines().empty()) << "no rename lines, no success lines while names are shredded";
    ASSERT_TRUE(removeFileAtPath(*top, &s));
    EXPECT_EQ(h.logLines.lines().size(), 3u) << "success lines for the holding folder, d and f";
}

TEST_F(NameShredderTest, SandboxedItemGetsRandomNameInPlace) {
    // In sandboxed mode, the item is renamed where it stands instead of being moved into a holding
    // folder.
    h.engine.setSandboxed(true);
    TempDir dir;
    test::writeFile(dir / "a.txt", "x");
    NameShredder s(h.engine, run);
    std::int64_t total = 0;
    auto top = s.moveAndRename(dir / "a.txt", total);
    ASSERT_TRUE(top);
    EXPECT_EQ(parentPath(*top), dir.path());
    EXPECT_TRUE(isRandomName(lastPathComponent(*top)));
    EXPECT_EQ(listing(dir.path()).size(), 1u) << "no holding folder";
}

TEST_F(NameShredderTest, HoldingFoldersOfOneSecondStayUniqueWithoutWaiting) {
    TempDir dir;
    NameShredder s(h.engine, run);
    std::set<std::string> tops;
    const auto start = std::chrono::steady_clock::now();
    // Five items are shredded one right after another, so several of them fall within the same
    // second. Each must still get its own holding folder.
    for (int i = 0; i < 5; ++i) {
        const std::string f = dir / ("f" + std::to_string(i));
        test::writeFile(f, "x");
        std::int64_t total = 0;
        auto top = s.moveAndRename(f, total);
        ASSERT_TRUE(top);
        tops.insert(*top);
    }
    EXPECT_EQ(tops.size(), 5u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
}

// An entry that cannot be renamed: the alert with its single button, the item back in place
// under its own name, no holding folder left.
TEST_F(NameShredderTest, FailedRenameInsideTreePutsItemBack) {
    // Setting the immutable flag needs root, so the test is skipped otherwise.
    KORVANE_REQUIRE_ROOT();
    TempDir dir;
    const std::string item = dir / "Docs";
    ::mkdir(item.c_str(), 0700);
    ::mkdir((item + "/sub").c_str(), 0700);
    test::writeFile(item + "/sub/locked", "x");
    test::writeFile(item + "/free", "y");
    const int fd = ::open((item + "/sub/locked").c_str(), O_RDONLY);
    int flags = 0;
    // The comma operator sets the flag bit first and then applies it. If either ioctl fails, the
    // file system cannot hold the flag and the test is skipped.
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0 ||
        (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags)) != 0) {
        ::close(fd);
        GTEST_SKIP() << "this file system has no immutable flag";
    }
    NameShredder s(h.engine, run);
    std::int64_t total = 0;
    // The flag is raised beforehand so the test can check that a failed rename clears it.
    run.mRenameInProgress = true;
    auto top = s.moveAndRename(item, total);
    // The immutable flag is cleared before any expectation runs, so the locked file can be deleted
    // afterwards even if a check fails.
    flags &= ~FS_IMMUTABLE_FL;
    ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    ::close(fd);

    EXPECT_FALSE(top.has_value());
    EXPECT_EQ(h.alerts.kinds(), std::vector<Question::Kind>{Question::Kind::NameShreddingFailed});
    EXPECT_FALSE(run.mRenameInProgress);
    EXPECT_TRUE(isRealDirectory(item));
    EXPECT_TRUE(test::exists(item + "/sub/locked"));
    EXPECT_EQ(listing(dir.path()).count("Docs"), 1u);
    // listing is recursive, but only a top-level entry could start with the holding folder's
    // prefix. Any leftover holding folder would show here.
    for (const auto& rel : listing(dir.path()))
        EXPECT_EQ(rel.rfind("Korvane X Items", 0), std::string::npos) << rel;
}

// Links, FIFOs, sockets and device nodes inside an item are renamed and removed as themselves;
// nothing they point at, and nothing sharing their data, is touched.
TEST_F(NameShredderTest, HostileTreeChangesNothingOutsideTheItem) {
    TempDir dir;
    ::mkdir((dir / "outside").c_str(), 0755);
    test::writeFile(dir / "outside/target.txt", "keep me");
    test::writeFile(dir / "outside/hardlinked.txt", "keep me too");
    ::chmod((dir / "outside/target.txt").c_str(), 0644);
    ::chmod((dir / "outside/hardlinked.txt").c_str(), 0640);
    ::chmod((dir / "outside").c_str(), 0755);
    struct stat targetBefore {
    }, hardBefore{}, folderBefore{};
    ::stat((dir / "outside/target.txt").c_str(), &targetBefore);
    ::stat((dir / "outside/hardlinked.txt").c_str(), &hardBefore);
    ::stat((dir / "outside").c_str(), &folderBefore);

    const std::string item = dir / "item";
    ::mkdir(item.c_str(), 0755);
    // The three links point at a file, at a folder outside the item, and at nothing. Following any
    // of them would reach data outside the item.
    ASSERT_EQ(::symlink((dir / "outside/target.txt").c_str(), (item + "/link-to-file").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "outside").c_str(), (item + "/link-to-folder").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "nowhere").c_str(), (item + "/dangling").c_str()), 0);
    // The hard link shares its inode with hardlinked.txt, so overwriting "hard" in place would
    // change the outside file's content and mtime.
    ASSERT_EQ(::link((dir / "outside/hardlinked.txt").c_str(), (item + "/hard").c_str()), 0);
    ::mkfifo((item + "/fifo").c_str(), 0600);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sockPath = item + "/sock";
    // sun_path has a fixed size, so the socket is bound only when its path fits. Otherwise the
    // tree has no socket entry.
    if (sockPath.size() < sizeof addr.sun_path) {
        std::copy(sockPath.begin(), sockPath.end(), addr.sun_path);
        ::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    }
    // A character device node can only be made with root rights, so the tree includes one only
    // when the test runs as root.
    if (test::runningAsRoot()) ::mknod((item + "/null").c_str(), S_IFCHR | 0666, makedev(1, 3));

    NameShredder s(h.engine, run);
    std::int64_t total = 0;
    auto top = s.moveAndRename(item, total);
    ::close(sock);
    ASSERT_TRUE(top);
    EXPECT_TRUE(removeFileAtPath(*top, &s));
    EXPECT_FALSE(test::exists(*top));
    EXPECT_TRUE(h.alerts.shown.empty());

    struct stat targetAfter {
    }, hardAfter{}, folderAfter{};
    ::stat((dir / "outside/target.txt").c_str(), &targetAfter);
    ::stat((dir / "outside/hardlinked.txt").c_str(), &hardAfter);
    ::stat((dir / "outside").c_str(), &folderAfter);
    EXPECT_EQ(test::readFile(dir / "outside/target.txt"), "keep me");
    EXPECT_EQ(test::readFile(dir / "outside/hardlinked.txt"), "keep me too");
    // Comparing modes and mtimes catches a chmod, or a write that restored the same bytes, through
    // any link.
    EXPECT_EQ(targetAfter.st_mode, targetBefore.st_mode);
    EXPECT_EQ(hardAfter.st_mode, hardBefore.st_mode);
    EXPECT_EQ(folderAfter.st_mode, folderBefore.st_mode);
    EXPECT_EQ(targetAfter.st_mtim.tv_nsec, targetBefore.st_mtim.tv_nsec);
    EXPECT_EQ(hardAfter.st_mtim.tv_sec, hardBefore.st_mtim.tv_sec);
    EXPECT_EQ(hardAfter.st_mtim.tv_nsec, hardBefore.st_mtim.tv_nsec);
    // The outside folder still holds exactly its two files.
    EXPECT_EQ(listing(dir / "outside").size(), 2u);
}

// A mount point inside an item cannot be renamed: name shredding fails and is undone, and the
// mounted file system is left alone.
TEST_F(NameShredderTest, MountPointInsideRefusesAndIsLeftAlone) {
    KORVANE_REQUIRE_ROOT();
    TempDir dir;
    const std::string item = dir / "item";
    ::mkdir(item.c_str(), 0755);
    // mounted() reports whether the tmpfs is in place; error() gives the message shown when it is
    // not.
    test::ScopedTmpfs mnt(item, 1 << 20);
    ASSERT_TRUE(mnt.mounted()) << mnt.error();
    test::writeFile(mnt.path() + "/inside", "mounted data");
    ::chmod(mnt.path().c_str(), 0755);

    NameShredder s(h.engine, run);
    std::int64_t total = 0;
    run.mRenameInProgress = true;
    auto top = s.moveAndRename(item, total);
    EXPECT_FALSE(top.has_value());
    EXPECT_EQ(h.alerts.kinds(), std::vector<Question::Kind>{Question::Kind::NameShreddingFailed});
    EXPECT_TRUE(isRealDirectory(item));
    EXPECT_EQ(test::readFile(mnt.path() + "/inside"), "mounted data");
    struct stat st {};
    ::stat(mnt.path().c_str(), &st);
    // Masking with 07777 compares the permission bits together with the setuid, setgid and sticky
    // bits, and leaves out the file type.
    EXPECT_EQ(st.st_mode & 07777, 0755u) << "the mounted root's permissions are not the item's to change";

    // Removal meets the same refusal through the error hook, with the general question.
    h.alerts.answers = {Answer::No};  // "Stop"
    EXPECT_FALSE(removeFileAtPath(item, &s));
    // The first alert is the NameShreddingFailed alert from moveAndRename. The second comes from
    // the removal, names the mount path as its subject and carries a non-empty reason.
    ASSERT_EQ(h.alerts.shown.size(), 2u);
    EXPECT_EQ(h.alerts.shown[1].kind, Question::Kind::RemovalFailed);
    EXPECT_EQ(h.alerts.shown[1].subject, mnt.path());
    EXPECT_FALSE(h.alerts.shown[1].reason.empty());
    EXPECT_EQ(test::readFile(mnt.path() + "/inside"), "mounted data");
}

TEST_F(NameShredderTest, ErrorHookPassesOverWhatIsAlreadyGone) {
    NameShredder s(h.engine, run);
    TempDir dir;
    // An entry that no longer exists counts as done: the hook returns true without showing an
    // alert.
    EXPECT_TRUE(s.shouldProceedAfterError({dir / "vanished", "No such file or directory", ENOENT}));
    test::writeFile(dir / "stuck", "x");
    ::chmod((dir / "stuck").c_str(), 0);
    // For an entry that cannot be read, the hook deletes the entry itself and proceeds without
    // asking.
    EXPECT_TRUE(s.shouldProceedAfterError({dir / "stuck", "Permission denied", EACCES}));
    EXPECT_FALSE(test::exists(dir / "stuck"));
    EXPECT_TRUE(h.alerts.shown.empty());
}

}  // namespace
}  // namespace korvane
