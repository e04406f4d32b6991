// SPDX-License-Identifier: GPL-3.0-or-later
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <set>
#include <vector>

#include "shred/journal/JournalWrapper.h"
#include "support/ScopedTmpfs.h"
#include "support/TempDir.h"
#include "support/TestVolume.h"
#include "volumes/JournalFacts.h"

namespace korvane {
namespace {

using test::TempDir;

// Every entry of the folder, "." and ".." included; a folder that cannot be opened gives an empty
// set.
std::set<std::string> namesIn(const std::string& folder) {
    std::set<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(d)) names.insert(e->d_name);
        ::closedir(d);
    }
    return names;
}

// A small ext4 with a 1 MiB journal of 1 KiB blocks.
class JournalWrapperTest : public ::testing::Test {
protected:
    // Builds a 16 MiB ext4 with 1 KiB blocks and a 1 MiB journal; the test stops in SetUp unless
    // journalOf finds a jbd2 journal on it.
    void SetUp() override {
        KORVANE_REQUIRE_ROOT();
        vol = std::make_unique<test::TestVolume>(
            dir.path(), test::VolumeSpec{.bytes = 16LL << 20, .blockSize = 1024, .journalBytes = 1LL << 20});
        KORVANE_REQUIRE_VOLUME(*vol);
        const auto f = journalOf(vol->path());
        ASSERT_TRUE(f && f.value().jbd2);
        facts = f.value();
        // This snapshot of the root lets each test show that the wrap leaves no entry behind.
        before = namesIn(vol->path());
    }
    // Asks for as many committed blocks as the journal holds.
    WrapRequest request() const {
        WrapRequest r;
        r.folder = vol->path();
        r.device = facts.device;
        r.targetBlocks = facts.blocks;
        return r;
    }

    TempDir dir;
    std::unique_ptr<test::TestVolume> vol;
    JournalFacts facts;
    std::set<std::string> before;
};

TEST_F(JournalWrapperTest, CommitsAWholeJournalAndLeavesNothingBehind) {
    std::vector<std::int64_t> reported;
    WrapRequest r = request();
    r.progress = [&](std::int64_t committed) { reported.push_back(committed); };
    const WrapResult result = wrapJournal(r);

    EXPECT_EQ(result.outcome, WrapOutcome::Wrapped) << result.error.message;
    // More blocks than the journal holds may be committed, but never fewer.
    EXPECT_GE(result.committedBlocks, facts.blocks);
    ASSERT_FALSE(reported.empty());
    // Progress never goes backwards, and its last report is exactly the journal's block count,
    // even when committedBlocks is larger.
    EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
    EXPECT_EQ(reported.back(), facts.blocks);
    EXPECT_EQ(namesIn(vol->path()), before);
    ASSERT_TRUE(vol->unmount());
    EXPECT_EQ(vol->check(), "");
}

TEST_F(JournalWrapperTest, StopsWithoutTheWholeJournalAndCleansUp) {
    struct Case {
        const char* name;
        std::function<void(WrapRequest&, bool& stop)> setUp;
        WrapOutcome outcome;
    };
    const Case cases[] = {
        {"cancelled after the first commit",
         [](WrapRequest& r, bool& stop) {
             // The first progress report sets stop, and the next cancel check sees it, so the wrap
             // ends after one commit; both lambdas refer to the stop of the current loop pass.
             r.progress = [&stop](std::int64_t) { stop = true; };
             r.cancelled = [&stop] { return stop; };
         },
         WrapOutcome::Cancelled},
        {"costlier than its budget", [](WrapRequest& r, bool&) { r.budget = std::chrono::nanoseconds(0); },
         WrapOutcome::OverBudget},
    };
    for (const Case& c : cases) {
        // A fresh stop for each case, so one case's cancel cannot leak into the next.
        bool stop = false;
        WrapRequest r = request();
        c.setUp(r, stop);
        const WrapResult result = wrapJournal(r);
        EXPECT_EQ(result.outcome, c.outcome) << c.name;
        // Some blocks were committed before the stop, but fewer than the whole journal.
        EXPECT_GT(result.committedBlocks, 0) << c.name;
        EXPECT_LT(result.committedBlocks, facts.blocks) << c.name;
        EXPECT_EQ(namesIn(vol->path()), before) << c.name;
    }
}

TEST_F(JournalWrapperTest, FailsWithTheSystemsReasonAndCleansUp) {
    // A folder of another file system.
    test::ScopedTmpfs other(dir.path(), 1 << 20);
    ASSERT_TRUE(other.mounted());
    WrapRequest elsewhere = request();
    elsewhere.folder = other.path();
    // The folder lies on the tmpfs while the device is the ext4 journal's, and the wrap must fail
    // with EXDEV.
    const WrapResult moved = wrapJournal(elsewhere);
    EXPECT_EQ(moved.outcome, WrapOutcome::Failed);
    EXPECT_EQ(moved.error.code, EXDEV);
    EXPECT_TRUE(namesIn(other.path()) == (std::set<std::string>{".", ".."}));

    // A full file system: no block left for a new folder.
    {
        const int fd = ::open((vol->path() + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        const std::vector<char> chunk(1 << 16, 'x');
        // Writes 64 KiB chunks until they stop fitting, then single bytes to use up the last
        // partial space.
        while (::write(fd, chunk.data(), chunk.size()) > 0) {
        }
        while (::write(fd, chunk.data(), 1) > 0) {
        }
        ::fsync(fd);
        ::close(fd);
    }
    // Makes folders until mkdir fails, so no room is left for the folder the wrap would create.
    for (int i = 0; ::mkdir((vol->path() + "/f" + std::to_string(i)).c_str(), 0700) == 0; ++i) {
    }
    // The snapshot now includes the filler and the folders, so the check shows that only the
    // wrap's own leftovers are absent.
    before = namesIn(vol->path());
    const WrapResult full = wrapJournal(request());
    EXPECT_EQ(full.outcome, WrapOutcome::Failed);
    EXPECT_EQ(full.error.code, ENOSPC) << full.error.message;
    EXPECT_EQ(namesIn(vol->path()), before);
}

}  // namespace
}  // namespace korvane
