// SPDX-License-Identifier: GPL-3.0-or-later
// What a run makes of its entries before shredding them: an entry inside another entry's folder
// goes with that folder and is said once; a device node, pipe or socket given as an entry is
// left alone and said to be, while one inside a folder loses only its name, which is said too.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/FileOperations.h"
#include "run/ShreddingEngine.h"
#include "support/EngineFakes.h"
#include "support/ParamNames.h"
#include "support/TempDir.h"

namespace korvane {
namespace {

using test::TempDir;

struct OperandCase {
    const char* name;
    bool needsRoot;  // mknod of a device node
    // Builds the items in dir and gives the run's list, as the user would name the items.
    std::function<std::vector<std::string>(const TempDir&)> build;
    std::vector<std::pair<std::string, EntryResult>> entries;  // relative to dir, in order
    std::vector<std::pair<std::string, std::string>> nested;   // entry, the entry holding it
    std::vector<std::string> namesOnly;                        // as the user named them
    std::vector<std::string> left;                             // what is in dir after the run
};

void folderWithFile(const TempDir& dir, const std::string& folder) {
    ASSERT_EQ(::mkdir((dir / folder).c_str(), 0700), 0);
    test::writeFile(dir / folder + "/f", "data");
}

const OperandCase kCases[] = {
    {"FileAfterItsFolder",
     false,
     [](const TempDir& dir) {
         folderWithFile(dir, "d");
         return std::vector<std::string>{dir / "d", dir / "d/f"};
     },
     {{"d", EntryResult::Destroyed}},
     {{"d/f", "d"}},
     {},
     {}},
    // The outermost folder holds it, whichever order the list has.
    {"FileBeforeItsFolders",
     false,
     [](const TempDir& dir) {
         folderWithFile(dir, "d");
         ::mkdir((dir / "d/e").c_str(), 0700);
         test::writeFile(dir / "d/e/g", "data");
         return std::vector<std::string>{dir / "d/e/g", dir / "d/e", dir / "d"};
     },
     {{"d", EntryResult::Destroyed}},
     {{"d/e/g", "d"}, {"d/e", "d"}},
     {},
     {}},
    // A name that only begins like the folder's is not inside it.
    {"FolderNamedLikeAnother",
     false,
     [](const TempDir& dir) {
         folderWithFile(dir, "d");
         folderWithFile(dir, "d2");
         return std::vector<std::string>{dir / "d", dir / "d2/f"};
     },
     {{"d", EntryResult::Destroyed}, {"d2/f", EntryResult::Destroyed}},
     {},
     {},
     {"d2"}},
    // A link to a folder is shredded as a link: the folder's contents are not its.
    {"FileBehindALinkToItsFolder",
     false,
     [](const TempDir& dir) {
         folderWithFile(dir, "d");
         EXPECT_EQ(::symlink("d", (dir / "link").c_str()), 0);
         return std::vector<std::string>{dir / "link/f", dir / "link"};
     },
     {{"link/f", EntryResult::Destroyed}, {"link", EntryResult::Destroyed}},
     {},
     {},
     {"d"}},
    {"PipeGivenAsAnItem",
     false,
     [](const TempDir& dir) {
         EXPECT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
         return std::vector<std::string>{dir / "pipe"};
     },
     {{"pipe", EntryResult::NotShredded}},
     {},
     {},
     {"pipe"}},
    {"DeviceNodeGivenAsAnItem",
     true,
     [](const TempDir& dir) {
         EXPECT_EQ(::mknod((dir / "sdX").c_str(), S_IFBLK | 0600, makedev(7, 200)), 0);
         return std::vector<std::string>{dir / "sdX"};
     },
     {{"sdX", EntryResult::NotShredded}},
     {},
     {},
     {"sdX"}},
    // Inside a folder: removed with it, without failing it, and said.
    {"DeviceNodeAndPipeInsideAFolder",
     true,
     [](const TempDir& dir) {
         folderWithFile(dir, "d");
         EXPECT_EQ(::mknod((dir / "d/tty").c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);
         EXPECT_EQ(::mkfifo((dir / "d/pipe").c_str(), 0600), 0);
         return std::vector<std::string>{dir / "d"};
     },
     {{"d", EntryResult::Destroyed}},
     {},
     {"d/pipe", "d/tty"},
     {}},
};

class Operands : public ::testing::TestWithParam<OperandCase> {
protected:
    void SetUp() override {
        h.set(SettingKey::NumberOfWrites, 2);
        h.set(SettingKey::OverwritePattern, 3);
        h.set(SettingKey::ConfirmFiles, 0);
        h.set(SettingKey::ConfirmFolders, 0);
    }
    test::EngineHarness h;
    TempDir dir;
};

TEST_P(Operands, AreShreddedOnceAndSaidAsTheyAre) {
    const OperandCase& c = GetParam();
    if (c.needsRoot && ::geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
    std::vector<std::string> list = c.build(dir);
    const RunReport report = h.engine.shredDroppedFile(list);

    std::vector<std::pair<std::string, EntryResult>> entries;
    for (const EntryReport& e : report.entries)
        entries.emplace_back(e.entry.substr(dir.path().size() + 1), e.result);
    EXPECT_EQ(entries, c.entries);
    std::vector<std::pair<std::string, std::string>> nested;
    for (const NestedEntry& n : report.nestedEntries)
        nested.emplace_back(n.entry.substr(dir.path().size() + 1), n.holder.substr(dir.path().size() + 1));
    EXPECT_EQ(nested, c.nested);
    std::vector<std::string> namesOnly;
    for (const ShredProblem& p : report.namesOnly) namesOnly.push_back(p.path.substr(dir.path().size() + 1));
    std::sort(namesOnly.begin(), namesOnly.end());
    EXPECT_EQ(namesOnly, c.namesOnly);
    for (const EntryReport& e : report.entries) {
        if (e.result != EntryResult::NotShredded) continue;
        ASSERT_EQ(e.problems.size(), 1u);
        EXPECT_EQ(e.problems[0].what, "not shredded");
        EXPECT_NE(e.problems[0].reason.find("only files and folders are shredded"), std::string::npos);
    }
    auto left = subpathsAtPath(dir.path());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, c.left);
}

INSTANTIATE_TEST_SUITE_P(Lists, Operands, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<OperandCase>& row) {
                             return std::string(row.param.name);
                         });

}  // namespace
}  // namespace korvane
