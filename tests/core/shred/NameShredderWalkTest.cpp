// SPDX-License-Identifier: GPL-3.0-or-later
// The name shredding and removal below the chosen item work through folder descriptors: a tree
// changed under them never leads them outside the item, companions never keep an original name,
// and items deeper than PATH_MAX are shredded like any other.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "platform/FileOperations.h"
#include "platform/Paths.h"
#include "platform/TreeWalk.h"
#include "shred/NameShredder.h"
#include "support/EngineFakes.h"
#include "support/TempDir.h"

namespace korvane {
namespace {

using test::TempDir;

bool isRandomName(const std::string& name) {
    if (name.size() < 9 || name.size() > 32) return false;
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> out;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.emplace_back(e->d_name);
        ::closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// What a folder outside the item looks like: every entry's content, mode, and times.
struct Snapshot {
    struct Entry {
        std::string content;
        mode_t mode = 0;
        timespec mtime{}, ctime{};
        bool operator==(const Entry& o) const {
            return content == o.content && mode == o.mode && mtime.tv_sec == o.mtime.tv_sec &&
                   mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec &&
                   ctime.tv_nsec == o.ctime.tv_nsec;
        }
    };
    std::map<std::string, Entry> entries;
    bool operator==(const Snapshot& o) const { return entries == o.entries; }

    static Snapshot of(const std::string& root) {
        Snapshot s;
        s.add(root, "");
        return s;
    }
    void add(const std::string& path, const std::string& rel) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) return;
        Entry e{S_ISREG(st.st_mode) ? test::readFile(path) : std::string(), st.st_mode, st.st_mtim,
                st.st_ctim};
        entries[rel] = e;
        if (S_ISDIR(st.st_mode))
            for (const auto& n : namesIn(path)) add(path + "/" + n, rel + "/" + n);
    }
};

// Swaps one folder of the item for a link to the victim folder the n-th time a walk enters it.
// Before the swap the victim gets an entry of the same name and kind for each entry of the
// folder, so that a step that follows the link finds something to change.
struct FolderSwap {
    ino_t folderIno = 0;
    int onEntry = 0;
    int entries = 0;
    std::string top;  // the folder that holds the item
    std::string victim;
    std::string movedTo;
    Snapshot victimBefore;
    bool swapped = false;

    static void entered(const std::string& walkPath, void* context) {
        auto* self = static_cast<FolderSwap*>(context);
        // A walk may name its folders relative to where it started: below the holding folder.
        std::string path = walkPath;
        if (path.empty() || path[0] != '/') {
            for (const auto& n : namesIn(self->top))
                if (n.rfind("Korvane X Items", 0) == 0) path = self->top + "/" + n + "/" + walkPath;
        }
        struct stat st {};
        if (self->swapped || ::lstat(path.c_str(), &st) != 0 || st.st_ino != self->folderIno) return;
        if (++self->entries != self->onEntry) return;
        for (const auto& n : namesIn(path)) {
            struct stat inner {};
            ::lstat((path + "/" + n).c_str(), &inner);
            if (S_ISDIR(inner.st_mode)) {
                ::mkdir((self->victim + "/" + n).c_str(), 0755);
                test::writeFile(self->victim + "/" + n + "/kept", "VICTIM DATA");
            } else {
                test::writeFile(self->victim + "/" + n, "VICTIM DATA");
                ::chmod((self->victim + "/" + n).c_str(), 0644);
            }
        }
        self->victimBefore = Snapshot::of(self->victim);
        ASSERT_EQ(::rename(path.c_str(), self->movedTo.c_str()), 0);
        ASSERT_EQ(::symlink(self->victim.c_str(), path.c_str()), 0);
        self->swapped = true;
    }
};

class NameShredderWalkTest : public ::testing::Test {
protected:
    void SetUp() override {
        h.set(SettingKey::NumberOfWrites, 2);  // one pass of 0x55 per chunk
        h.set(SettingKey::OverwritePattern, 5);
    }
    void TearDown() override { setFolderEnteredHookForTesting(nullptr, nullptr); }

    test::EngineHarness h;
    RunState run{h.random};
    TempDir dir;
};

// Entry 1 is the files pass, 2 the folders pass, 3 the removal.
class FolderSwappedForALink : public NameShredderWalkTest, public ::testing::WithParamInterface<int> {};

TEST_P(FolderSwappedForALink, ChangesNothingOutsideTheItem) {
    const std::string item = dir / "item";
    ::mkdir(item.c_str(), 0755);
    ::mkdir((item + "/d").c_str(), 0755);
    ::mkdir((item + "/d/sub").c_str(), 0755);
    test::writeFile(item + "/d/f", "secret");
    test::writeFile(item + "/d/sub/g", "secret too");
    const std::string victim = dir / "victim";
    ::mkdir(victim.c_str(), 0755);

    FolderSwap swap;
    struct stat st {};
    ::lstat((item + "/d").c_str(), &st);
    swap.folderIno = st.st_ino;
    swap.onEntry = GetParam();
    swap.top = dir.path();
    swap.victim = victim;
    swap.movedTo = dir / "moved";
    setFolderEnteredHookForTesting(&FolderSwap::entered, &swap);

    NameShredder s(h.engine, run);
    std::int64_t total = 0;
    if (s.moveAndRename(item, total)) s.removeTop();
    setFolderEnteredHookForTesting(nullptr, nullptr);

    ASSERT_TRUE(swap.swapped) << "the walk never entered the folder a " << GetParam() << ". time";
    EXPECT_TRUE(Snapshot::of(victim) == swap.victimBefore) << "something outside the item changed";
    for (const auto& [rel, e] : swap.victimBefore.entries)
        if (S_ISREG(e.mode)) {
            EXPECT_EQ(test::readFile(victim + rel), "VICTIM DATA") << rel;
        }
}

std::string walkName(const ::testing::TestParamInfo<int>& walk) {
    const char* names[] = {"", "FilesPass", "FoldersPass", "Removal"};
    return names[walk.param];
}
INSTANTIATE_TEST_SUITE_P(Walks, FolderSwappedForALink, ::testing::Values(1, 2, 3), walkName);

// "._x" belongs to x and "._._x" to "._x": each goes with the one it belongs to, and no file or
// folder keeps its original name, whatever order the walk meets them in.
TEST_F(NameShredderWalkTest, CompanionsOfCompanionsKeepNoOriginalName) {
    h.set(SettingKey::ActivityLog, 1);
    h.set(SettingKey::LogFilenames, 1);
    const std::string item = dir / "item";
    ::mkdir(item.c_str(), 0700);
    for (const char* n : {"x", "._x", "._._x", "._._._x", "-a", "._-a", "._._-a", "._lonely", "._._lonely"})
        test::writeFile(item + "/" + n, std::string("original ") + n);
    ::mkdir((item + "/D").c_str(), 0700);
    test::writeFile(item + "/._D", "companion of a folder");
    test::writeFile(item + "/._._D", "its companion");

    NameShredder s(h.engine, run);
    std::int64_t total = 0;
    run.nameShreddingPhase = true;
    const auto top = s.moveAndRename(item, total);
    run.nameShreddingPhase = false;
    ASSERT_TRUE(top);

    const auto holding = namesIn(*top);
    ASSERT_EQ(holding.size(), 1u);
    EXPECT_TRUE(isRandomName(holding[0]));
    const auto inside = namesIn(*top + "/" + holding[0]);
    for (const auto& n : inside) EXPECT_TRUE(isRandomName(n)) << n;
    // x, -a and D renamed; "._lonely" has no file and is renamed, "._._lonely" goes with it.
    EXPECT_EQ(inside.size(), 4u);
    std::multiset<std::string> renamedFrom;
    for (const auto& l : h.logLines.lines())
        if (l.rfind("Rename ", 0) == 0)
            renamedFrom.insert(lastPathComponent(l.substr(7, l.find(" to ") - 7)));
    for (const char* n : {"x", "-a", "._lonely", "D", "item"}) EXPECT_EQ(renamedFrom.count(n), 1u) << n;
    EXPECT_EQ(renamedFrom.size(), 5u);
    EXPECT_TRUE(s.removeTop());
    EXPECT_TRUE(namesIn(dir.path()).empty());
}

// Deeper than PATH_MAX: the holding folder, the renames and the removal all work through
// descriptors, and the item is destroyed.
TEST_F(NameShredderWalkTest, ItemDeeperThanPathMaxIsShredded) {
    const std::string level(200, 'L');
    std::string path = dir.path();
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY);
    while (path.size() < PATH_MAX + 200) {
        ASSERT_EQ(::mkdirat(fd, level.c_str(), 0700), 0);
        const int next = ::openat(fd, level.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
        path += "/" + level;
    }
    ::mkdirat(fd, "item", 0700);
    const int item = ::openat(fd, "item", O_RDONLY | O_DIRECTORY);
    const int file = ::openat(item, "deep secret", O_WRONLY | O_CREAT, 0600);
    ASSERT_EQ(::write(file, "secret", 6), 6);
    ::close(file);
    ::close(item);

    h.set(SettingKey::ConfirmFolders, 0);
    std::vector<std::string> list{path + "/item"};
    const RunReport report = h.engine.shredDroppedFile(list);
    ASSERT_EQ(report.entries.size(), 1u);
    EXPECT_EQ(report.entries[0].result, EntryResult::Destroyed);
    EXPECT_TRUE(report.entries[0].problems.empty());
    DIR* d = ::fdopendir(fd);  // takes fd
    std::vector<std::string> left;
    while (const dirent* e = ::readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") left.emplace_back(e->d_name);
    ::closedir(d);
    EXPECT_TRUE(left.empty()) << "left in the deepest folder: " << left.size();
    EXPECT_TRUE(h.alerts.shown.empty());
}

}  // namespace
}  // namespace korvane
