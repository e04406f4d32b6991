// SPDX-License-Identifier: GPL-3.0-or-later
// What a run reports for each entry: Destroyed only when nothing of it survives; otherwise every
// thing left undone, under the path the user chose, with the system's reason.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <ostream>

#include "platform/UniqueFd.h"
#include "run/ShreddingEngine.h"
#include "support/EngineFakes.h"
#include "support/ScopedTmpfs.h"
#include "support/TempDir.h"

namespace korvane {
namespace {

using test::TempDir;

// Sets an inode flag (immutable) for the life of the object; false when the file system has none.
class ScopedInodeFlag {
public:
    ScopedInodeFlag(const std::string& path, int flag)
        : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)), flag_(flag) {
        int flags = 0;
        set_ = fd_ && ::ioctl(fd_.get(), FS_IOC_GETFLAGS, &flags) == 0 &&
               (flags |= flag_, ::ioctl(fd_.get(), FS_IOC_SETFLAGS, &flags)) == 0;
    }
    ~ScopedInodeFlag() {
        int flags = 0;
        if (set_ && ::ioctl(fd_.get(), FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~flag_;
            ::ioctl(fd_.get(), FS_IOC_SETFLAGS, &flags);
        }
    }
    ScopedInodeFlag(const ScopedInodeFlag&) = delete;
    ScopedInodeFlag& operator=(const ScopedInodeFlag&) = delete;
    bool set() const { return set_; }

private:
    UniqueFd fd_;
    int flag_;
    bool set_ = false;
};

class RunReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        h.set(SettingKey::NumberOfWrites, 2);  // one pass of 0x55
        h.set(SettingKey::OverwritePattern, 5);
        h.set(SettingKey::ConfirmFiles, 0);
        h.set(SettingKey::ConfirmFolders, 0);
    }
    RunReport shred(const std::string& item) {
        std::vector<std::string> list{item};
        return h.engine.shredDroppedFile(list);
    }

    test::EngineHarness h;
    TempDir dir;
};

// A holding folder that cannot be made beside the item: the move fails with the name-shredding
// alert, the item stays as it was, and the report says why.
TEST_F(RunReportTest, HoldingFolderThatCannotBeMadeFailsTheItemWithItsReason) {
    KORVANE_REQUIRE_ROOT();
    struct Case {
        const char* name;
        int code;
    };
    for (const Case c : {Case{"read-only volume", EROFS}, Case{"immutable folder", EPERM}}) {
        SCOPED_TRACE(c.name);
        TempDir work;
        test::ScopedTmpfs volume(work.path(), 1 << 20);
        ASSERT_TRUE(volume.mounted()) << volume.error();
        const std::string item = volume.path() + "/secret.txt";
        test::writeFile(item, "secret");
        std::unique_ptr<ScopedInodeFlag> immutable;
        if (c.code == EROFS) {
            ASSERT_EQ(::mount(nullptr, volume.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
        } else {
            immutable = std::make_unique<ScopedInodeFlag>(volume.path(), FS_IMMUTABLE_FL);
            if (!immutable->set()) GTEST_SKIP() << "tmpfs here has no immutable flag";
        }
        h.alerts.shown.clear();

        const RunReport report = shred(item);
        ASSERT_EQ(report.entries.size(), 1u);
        EXPECT_EQ(report.entries[0].result, EntryResult::NotShredded);
        ASSERT_EQ(report.entries[0].problems.size(), 1u);
        const ShredProblem& p = report.entries[0].problems[0];
        EXPECT_EQ(p.path, item);
        EXPECT_EQ(p.code, c.code);
        EXPECT_EQ(p.what, "name not shredded");
        EXPECT_EQ(p.reason.rfind(std::strerror(c.code), 0), 0u) << p.reason;
        EXPECT_NE(p.reason.find("holding folder"), std::string::npos) << p.reason;
        ASSERT_EQ(h.alerts.shown.size(), 1u);
        EXPECT_EQ(h.alerts.shown[0].kind, Question::Kind::NameShreddingFailed);
        EXPECT_EQ(test::readFile(item), "secret");
    }
}

// Each case builds a folder "item" in dir and says what the report must hold.
struct ReportCase {
    const char* name;
    bool needsRoot;
    // Builds the item; may keep what must outlive the run (an open descriptor, a mount, a flag).
    std::function<std::shared_ptr<void>(const std::string& dir, const std::string& item)> build;
    EntryResult result;
    const char* problemPath;  // relative to dir; nullptr: no problem
    const char* what;
    int code;
    const char* reason;
};

void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }

class RunReportCases : public RunReportTest, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(RunReportCases, SaysWhatWasLeftAndWhy) {
    const ReportCase& c = GetParam();
    if (c.needsRoot && !test::runningAsRoot()) GTEST_SKIP() << "needs root";
    const std::string item = dir / "item";
    ::mkdir(item.c_str(), 0700);
    const auto kept = c.build(dir.path(), item);
    if (!kept) GTEST_SKIP() << "this file system cannot stage the case";

    const RunReport report = shred(item);
    ASSERT_EQ(report.entries.size(), 1u);
    EXPECT_EQ(report.entries[0].result, c.result);
    if (!c.problemPath) {
        EXPECT_TRUE(report.entries[0].problems.empty()) << report.entries[0].problems[0].what;
        return;
    }
    ASSERT_EQ(report.entries[0].problems.size(), 1u);
    const ShredProblem& p = report.entries[0].problems[0];
    EXPECT_EQ(p.path, dir / c.problemPath);
    EXPECT_EQ(p.what, c.what);
    EXPECT_EQ(p.code, c.code);
    EXPECT_EQ(p.reason, c.reason);
}

const ReportCase kReportCases[] = {
    {"HardLinkOutside", false,
     [](const std::string& d, const std::string& item) -> std::shared_ptr<void> {
         test::writeFile(d + "/outside", "kept data");
         ::mkdir((item + "/sub").c_str(), 0700);
         EXPECT_EQ(::link((d + "/outside").c_str(), (item + "/sub/linked").c_str()), 0);
         return std::make_shared<int>(0);
     },
     EntryResult::Incomplete, "item/sub/linked", "not overwritten", 0,
     "its data has 1 more name(s) outside what you chose"},
    {"CompanionLinkedOutside", false,
     [](const std::string& d, const std::string& item) -> std::shared_ptr<void> {
         test::writeFile(d + "/outside", "kept data");
         test::writeFile(item + "/x", "file");
         EXPECT_EQ(::link((d + "/outside").c_str(), (item + "/._x").c_str()), 0);
         return std::make_shared<int>(0);
     },
     EntryResult::Incomplete, "item/._x", "not overwritten", 0,
     "its data has 1 more name(s) outside what you chose"},
    {"ImmutableFileInside", true,
     [](const std::string&, const std::string& item) -> std::shared_ptr<void> {
         ::mkdir((item + "/sub").c_str(), 0700);
         test::writeFile(item + "/sub/locked", "x");
         auto flag = std::make_shared<ScopedInodeFlag>(item + "/sub/locked", FS_IMMUTABLE_FL);
         return flag->set() ? flag : nullptr;
     },
     EntryResult::NotShredded, "item/sub/locked", "name not shredded", EPERM, "Operation not permitted"},
    // Another descriptor open on the file for writing: it could still write after the overwrite.
    // (A reader is no threat: a test below reads through one.)
    {"OpenInAnotherProgram", false,
     [](const std::string&, const std::string& item) -> std::shared_ptr<void> {
         test::writeFile(item + "/open", "appended later");
         auto fd =
             std::make_shared<UniqueFd>(::open((item + "/open").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
         return *fd ? fd : nullptr;
     },
     EntryResult::Incomplete, "item/open", "was open in another program while it was overwritten", 0,
     "data it wrote later may remain"},
    {"MountInside", true,
     [](const std::string&, const std::string& item) -> std::shared_ptr<void> {
         auto mount = std::make_shared<test::ScopedTmpfs>(item, 1 << 20);
         return mount->mounted() ? mount : nullptr;
     },
     EntryResult::NotShredded, "item/tmpfs", "name not shredded", EBUSY,
     "Device or resource busy (another file system is mounted here)"},
};

std::string caseName(const ::testing::TestParamInfo<ReportCase>& c) { return c.param.name; }
INSTANTIATE_TEST_SUITE_P(Items, RunReportCases, ::testing::ValuesIn(kReportCases), caseName);

// Both names of a file inside the item: its data is overwritten when the last name goes.
TEST_F(RunReportTest, DataWithAllItsNamesInsideIsOverwritten) {
    const std::string item = dir / "item";
    ::mkdir(item.c_str(), 0700);
    test::writeFile(item + "/a", "shared secret");
    ASSERT_EQ(::link((item + "/a").c_str(), (item + "/b").c_str()), 0);
    const UniqueFd keep(::open((item + "/a").c_str(), O_RDONLY | O_CLOEXEC));
    const RunReport report = shred(item);
    ASSERT_EQ(report.entries[0].result, EntryResult::Destroyed);
    EXPECT_TRUE(report.entries[0].problems.empty());
    char head[13] = {};
    ASSERT_EQ(::pread(keep.get(), head, sizeof head, 0), static_cast<ssize_t>(sizeof head));
    EXPECT_EQ(std::string(head, sizeof head), std::string(sizeof head, '\x55'));
}

}  // namespace
}  // namespace korvane
