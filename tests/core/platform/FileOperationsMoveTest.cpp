// SPDX-License-Identifier: GPL-3.0-or-later
// Moves over real files: never replacing, the hooks' order and answers, no copy across file
// systems, and the fallbacks for file systems that refuse RENAME_NOREPLACE.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "FileOperationsTestSupport.h"
#include "platform/FileOperations.h"
#include "platform/NoReplaceRename.h"
#include "platform/UniqueFd.h"
#include "support/ScopedTmpfs.h"
#include "support/TempDir.h"

namespace korvane {
namespace {

using test::exists;
using test::readFile;
using test::RecordingHandler;
using test::TempDir;
using test::writeFile;

enum class Kind { File, EmptyFolder, Folder, DanglingLink, LinkToFolder };

// Builds an item of the given kind at path. The ASSERTs here, on failure, only return from this
// helper, so the calling test keeps running and fails on its own later checks.
void make(const std::string& path, Kind kind) {
    switch (kind) {
        case Kind::File:
            writeFile(path, "content of " + path);
            break;
        case Kind::EmptyFolder:
            ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
            break;
        case Kind::Folder:
            ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
            writeFile(path + "/inner", "inner of " + path);
            break;
        case Kind::DanglingLink:
            ASSERT_EQ(::symlink("nowhere", path.c_str()), 0);
            break;
        case Kind::LinkToFolder:
            // The link target "." resolves against the link's own folder, so the link names the
            // folder that holds it.
            ASSERT_EQ(::symlink(".", path.c_str()), 0);
            break;
    }
}

// One source and target pairing; name becomes the test's name through the generator passed to
// INSTANTIATE_TEST_SUITE_P.
struct Pair {
    const char* name;
    Kind from;
    Kind to;
};

class MoveOntoExisting : public ::testing::TestWithParam<Pair> {};

// Some pairings would be replaced by a plain rename(2): file onto file, folder onto empty folder,
// link onto link. Others, such as file onto empty folder, would fail there with another code. Here
// every one must fail with EEXIST, and the hook hears of the source exactly once.
TEST_P(MoveOntoExisting, NeverReplacesAndLeavesBothAsTheyWere) {
    TempDir dir;
    const std::string from = dir / "from";
    const std::string to = dir / "to";
    make(from, GetParam().from);
    make(to, GetParam().to);
    // Taken before both calls, so the check after moveItem also covers whatever movePath might
    // have done.
    const auto before = test::snapshot(dir.path());

    RecordingHandler h;
    EXPECT_FALSE(movePath(from, to, &h));
    EXPECT_EQ(h.seen, std::vector<std::string>{from});
    ASSERT_EQ(h.errors.size(), 1u);
    EXPECT_EQ(h.errors[0].code, EEXIST);
    EXPECT_EQ(h.errors[0].path, from);

    // The handler-less entry point reports through Status rather than a hook, and must give the
    // same EEXIST.
    const Status plain = moveItem(from, to);
    ASSERT_FALSE(plain.ok());
    EXPECT_EQ(plain.error().code, EEXIST);
    EXPECT_EQ(test::snapshot(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Targets, MoveOntoExisting,
                         ::testing::Values(Pair{"FileOntoFile", Kind::File, Kind::File},
                                           Pair{"FileOntoEmptyFolder", Kind::File, Kind::EmptyFolder},
                                           Pair{"FileOntoDanglingLink", Kind::File, Kind::DanglingLink},
                                           Pair{"FolderOntoEmptyFolder", Kind::Folder, Kind::EmptyFolder},
                                           Pair{"FolderOntoFolder", Kind::Folder, Kind::Folder},
                                           Pair{"FolderOntoFile", Kind::Folder, Kind::File},
                                           Pair{"LinkOntoLink", Kind::LinkToFolder, Kind::DanglingLink}),
                         [](const auto& p) { return std::string(p.param.name); });

// The file, the folder and the link are each moved under dest, one by one, with a fresh handler
// each time.
TEST(MovePath, HookHearsOfTheSourceBeforeTheMoveAndLinksMoveAsLinks) {
    TempDir dir;
    writeFile(dir / "f", "file");
    ASSERT_EQ(::mkdir((dir / "d").c_str(), 0700), 0);
    writeFile(dir / "d/inner", "inner");
    ASSERT_EQ(::symlink("d", (dir / "l").c_str()), 0);
    ASSERT_EQ(::mkdir((dir / "dest").c_str(), 0700), 0);

    for (const char* name : {"f", "d", "l"}) {
        const std::string from = dir / name;
        const std::string to = dir / "dest/" + name + "-moved";
        RecordingHandler h;
        // The hook must run while the destination is still absent, that is, before the rename and
        // not after it.
        h.onPath = [&](const std::string& p) {
            EXPECT_EQ(p, from);
            EXPECT_FALSE(exists(to)) << "moved before the hook";
        };
        EXPECT_TRUE(movePath(from, to, &h)) << name;
        EXPECT_EQ(h.seen, std::vector<std::string>{from});
        EXPECT_TRUE(h.errors.empty());
        EXPECT_FALSE(exists(from));
    }
    EXPECT_EQ(readFile(dir / "dest/f-moved"), "file");
    EXPECT_EQ(readFile(dir / "dest/d-moved/inner"), "inner");
    struct stat st {};
    // lstat, not stat, so the moved link itself is inspected rather than the folder it points at.
    ASSERT_EQ(::lstat((dir / "dest/l-moved").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));  // the link went, not the folder it names
}

// answer is what the error hook returns; fixInHook makes the hook clear the immutable flag before
// answering; moved is the outcome expected.
struct AnswerCase {
    const char* name;
    bool answer;
    bool fixInHook;
    bool moved;
};

class MoveLockedFile : public ::testing::TestWithParam<AnswerCase> {};

// Setting the immutable flag needs root, so the test is skipped without it.
TEST_P(MoveLockedFile, ErrorHookAnswerDecidesAndProceedRetriesOnce) {
    KORVANE_REQUIRE_ROOT();
    const AnswerCase& c = GetParam();
    TempDir dir;
    const std::string from = dir / "locked";
    const std::string to = dir / "renamed";
    writeFile(from, "data");
    test::ImmutableFile lock(from);
    if (!lock.locked()) GTEST_SKIP() << "this file system has no immutable flag";

    RecordingHandler h;
    // A true answer makes movePath retry the move once; whether the retry works depends on whether
    // the hook cleared the flag.
    h.onError = [&](const FileOperationError&) {
        if (c.fixInHook) test::setImmutable(from, false);
        return c.answer;
    };
    EXPECT_EQ(movePath(from, to, &h), c.moved);
    // Only one error is expected even in ProceedUnfixed, where the retry fails again with EPERM; a
    // failed retry is not reported a second time.
    EXPECT_EQ(h.seen, std::vector<std::string>{from});  // heard once, not again for the retry
    ASSERT_EQ(h.errors.size(), 1u);
    EXPECT_EQ(h.errors[0].code, EPERM);
    EXPECT_EQ(exists(from), !c.moved);
    EXPECT_EQ(exists(to), c.moved);
}

// Stop still clears the flag, yet nothing moves, since a false answer ends the move without a
// retry. ProceedUnfixed retries onto the still locked file and fails. ProceedFixed retries after
// the flag is gone and succeeds.
INSTANTIATE_TEST_SUITE_P(Answers, MoveLockedFile,
                         ::testing::Values(AnswerCase{"Stop", false, true, false},
                                           AnswerCase{"ProceedUnfixed", true, false, false},
                                           AnswerCase{"ProceedFixed", true, true, true}),
                         [](const auto& p) { return std::string(p.param.name); });

// Answering true to the error does not turn the EXDEV into a copy and delete; the source stays and
// nothing appears on the other side.
TEST(MovePath, AcrossFileSystemsFailsAndNeverCopies) {
    KORVANE_REQUIRE_ROOT();
    TempDir dir;
    // A second file system mounted under dir, so source and destination lie on different devices.
    test::ScopedTmpfs other(dir.path(), 1 << 20);
    ASSERT_TRUE(other.mounted()) << other.error();
    writeFile(dir / "f", "stays here");

    RecordingHandler h;
    h.answer = true;
    EXPECT_FALSE(movePath(dir / "f", other.path() + "/f", &h));
    ASSERT_EQ(h.errors.size(), 1u);
    EXPECT_EQ(h.errors[0].code, EXDEV);
    EXPECT_EQ(readFile(dir / "f"), "stays here");
    EXPECT_FALSE(exists(other.path() + "/f"));
}

// A missing parent folder with a null handler must fail without crashing, and moveItem reports it
// as ENOENT.
TEST(MovePath, MissingTargetFolderFailsWithoutAHandler) {
    TempDir dir;
    writeFile(dir / "f", "x");
    EXPECT_FALSE(movePath(dir / "f", dir / "no/f", nullptr));
    EXPECT_EQ(moveItem(dir / "f", dir / "no/f").error().code, ENOENT);
    EXPECT_TRUE(exists(dir / "f"));
}

// A file system that answers every RENAME_NOREPLACE with EINVAL, as NFS and 9p do.
int refuseNoReplace(int, const char*, int, const char*, unsigned int) {
    // Follows the system call convention of setting errno and returning -1, so renameNoReplace
    // takes this as a refusal of the flag.
    errno = EINVAL;
    return -1;
}

class RenameFallback : public ::testing::TestWithParam<Kind> {};

TEST_P(RenameFallback, MovesToAFreeNameAndNeverReplaces) {
    TempDir dir;
    make(dir / "from", GetParam());
    make(dir / "taken", Kind::File);
    // An O_PATH descriptor for dir serves as both the source and the destination folder of the
    // rename.
    UniqueFd fd(::open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(fd.valid());

    const auto before = test::snapshot(dir.path());
    // Even with the flag refused, the fallback must see that "taken" exists and fail with EEXIST,
    // leaving the tree unchanged.
    const Status refused = renameNoReplace(fd.get(), "from", fd.get(), "taken", refuseNoReplace);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code, EEXIST);
    EXPECT_EQ(test::snapshot(dir.path()), before);

    // To a free name the fallback must succeed.
    ASSERT_TRUE(renameNoReplace(fd.get(), "from", fd.get(), "free", refuseNoReplace).ok());
    EXPECT_FALSE(exists(dir / "from"));
    auto after = test::snapshot(dir.path());
    std::map<std::string, test::ItemState> moved;
    // Renames the before keys to where they should now be, for example "from/inner" to
    // "free/inner". substr(4) drops the four characters of "from".
    for (const auto& [key, state] : before) {
        moved[key.rfind("from", 0) == 0 ? "free" + key.substr(4) : key] = state;
    }
    // Dropped from both sides; every other entry must match exactly, so the item arrived whole.
    moved.erase(".");  // the folder's own times changed with the rename
    after.erase(".");
    EXPECT_EQ(after, moved);
}

INSTANTIATE_TEST_SUITE_P(Kinds, RenameFallback,
                         ::testing::Values(Kind::File, Kind::Folder, Kind::DanglingLink), [](const auto& p) {
                             // The default branch names the DanglingLink case, the only other
                             // value instantiated.
                             switch (p.param) {
                                 case Kind::File:
                                     return "File";
                                 case Kind::Folder:
                                     return "Folder";
                                 default:
                                     return "Link";
                             }
                         });

}  // namespace
}  // namespace korvane
