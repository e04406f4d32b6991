// SPDX-License-Identifier: GPL-3.0-or-later
// The journal's part in whole runs of the engine on real ext4 images: the names of a shredded
// folder are searched for in the raw image afterwards.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <set>

#include "shred/journal/JournalStep.h"
#include "support/EngineFakes.h"
#include "support/ScopedTmpfs.h"
#include "support/TempDir.h"
#include "support/TestVolume.h"

namespace korvane {
namespace {

using test::TempDir;

// The folder's name comes first, then the three file names; markersInImage adds up the hits for
// all four, so any single name left in the raw image makes the count non-zero.
const std::vector<std::string> kMarkers = {"Kvj7FolderOfMarkers", "Kvj7MarkerAlpha.txt",
                                           "Kvj7MarkerBravo.txt", "Kvj7MarkerCharlie.txt"};

// Reads every entry of the folder, "." and ".." included; a folder that cannot be opened gives an
// empty set rather than a failure.
std::set<std::string> namesIn(const std::string& folder) {
    std::set<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(d)) names.insert(e->d_name);
        ::closedir(d);
    }
    return names;
}

bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class JournalShredTest : public ::testing::Test {
protected:
    // Every test here needs root to build and mount its own ext4 volume, so SetUp stops first when
    // it is not root.
    void SetUp() override {
        KORVANE_REQUIRE_ROOT();
        h.set(SettingKey::NumberOfWrites, 2);  // one pass of zeros
        h.set(SettingKey::OverwritePattern, 3);
        h.set(SettingKey::ConfirmFiles, 0);
        h.set(SettingKey::ConfirmFolders, 0);
        h.set(SettingKey::ConfirmFreespace, 0);
        h.set(SettingKey::ActivityLog, 1);
        // Whether the wrap fits in a second depends on the machine; each test says what it wants.
        h.engine.setJournalBudget(std::chrono::minutes(10));
        // The engine looks up the journal of the real test volume, so the wrap works on that
        // volume's own jbd2 journal.
        h.engine.setJournalLookup([](const std::string& path) { return journalOf(path); });
    }

    // Assigning to vol releases any earlier volume; KORVANE_REQUIRE_VOLUME may skip or fail, which
    // is why every caller checks IsSkipped and HasFatalFailure straight after.
    void mount(long long bytes, int blockSize, long long journalBytes) {
        vol = std::make_unique<test::TestVolume>(
            dir.path(),
            test::VolumeSpec{.bytes = bytes, .blockSize = blockSize, .journalBytes = journalBytes});
        KORVANE_REQUIRE_VOLUME(*vol);
    }

    // A folder of three files named by the markers, committed to the journal.
    std::string makeMarkedFolder() {
        const std::string folder = vol->path() + "/" + kMarkers[0];
        ::mkdir(folder.c_str(), 0700);
        for (std::size_t i = 1; i < kMarkers.size(); ++i)
            test::writeFile(folder + "/" + kMarkers[i], "contents");
        // syncfs flushes the whole volume, not one file, so that the new folder's and files'
        // directory entries are written through the journal before any run starts.
        const int fd = ::open(vol->path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::syncfs(fd);
        ::close(fd);
        return folder;
    }

    // The list is taken by value because the engine is expected to empty the list it is handed.
    RunReport shred(std::vector<std::string> list) {
        RunReport report = h.engine.shredDroppedFile(list);
        EXPECT_TRUE(list.empty());
        return report;
    }

    // Meant for after unmount, when the image holds everything the file system wrote.
    std::size_t markersInImage() const {
        std::size_t n = 0;
        for (const std::size_t count : vol->occurrences(kMarkers)) n += count;
        return n;
    }

    TempDir dir;
    // Stays null until mount is called.
    std::unique_ptr<test::TestVolume> vol;
    test::EngineHarness h;
};

TEST_F(JournalShredTest, AnItemRunOverwritesASmallJournalOrSaysNamesMayRemain) {
    struct Case {
        const char* name;
        std::chrono::nanoseconds budget;
        bool wrapped;
        bool fileFirst;  // a file of the folder is an item of its own before the folder
    };
    const Case cases[] = {
        {"within its budget", std::chrono::minutes(10), true, false},
        {"a later item was the folder of an earlier one", std::chrono::minutes(10), true, true},
        {"costlier than its budget", std::chrono::nanoseconds(0), false, false},
    };
    // Each case gets a fresh volume: 32LL << 20 is 33,554,432 bytes with 1 KiB blocks and a 4LL <<
    // 20 = 4,194,304 byte journal.
    for (const Case& c : cases) {
        mount(32LL << 20, 1024, 4LL << 20);
        if (IsSkipped() || HasFatalFailure()) return;
        // Overrides the budget from SetUp; a zero budget makes the wrap costlier than its budget,
        // so the journal step gives up.
        h.engine.setJournalBudget(c.budget);
        const std::string folder = makeMarkedFolder();
        // The log is shared by all cases, so only the lines written after this point belong to
        // this case.
        const std::size_t linesBefore = h.logLines.lines().size();

        std::vector<std::string> list{folder};
        // Alpha goes ahead of its own folder, so the run meets a later item that is the folder of
        // an earlier one.
        if (c.fileFirst) list.insert(list.begin(), folder + "/" + kMarkers[1]);
        const RunReport report = shred(list);

        // The file inside the folder goes with the folder.
        ASSERT_EQ(report.entries.size() + report.nestedEntries.size(), list.size());
        // The entries count as destroyed even when the journal is not wrapped; only the journal
        // lines and namesInJournal differ.
        for (const EntryReport& e : report.entries) EXPECT_EQ(e.result, EntryResult::Destroyed) << c.name;
        EXPECT_FALSE(test::exists(folder));
        const auto all = h.logLines.lines();
        const std::vector<std::string> lines(all.begin() + static_cast<std::ptrdiff_t>(linesBefore),
                                             all.end());
        // Item runs title their journal lines with the volume's mount path.
        const std::string title = vol->path();
        EXPECT_TRUE(contains(lines, "Journal shredding begin for: " + title)) << c.name;
        EXPECT_EQ(contains(lines, "Journal shredding end for: " + title), c.wrapped) << c.name;
        EXPECT_EQ(contains(lines, namesMayRemainText(title)), !c.wrapped) << c.name;
        EXPECT_EQ(report.namesInJournal,
                  c.wrapped ? std::vector<std::string>{} : std::vector<std::string>{title});
        {
            // The display fake's activities are read under its own mutex.
            std::lock_guard lock(h.display.m);
            // The last activity must be Ended, and its list of things left undone carries
            // NamesMayRemain for the volume only when the wrap did not finish.
            const Activity& last = h.display.activities.back();
            EXPECT_EQ(last.kind, Activity::Kind::Ended) << c.name;
            const std::vector<LeftUndone> left =
                c.wrapped ? std::vector<LeftUndone>{}
                          : std::vector<LeftUndone>{LeftUndone{LeftUndone::Kind::NamesMayRemain, {title}, 0}};
            EXPECT_EQ(last.left, left) << c.name;
        }

        // The image is read only after unmount, once nothing more can be written to it.
        ASSERT_TRUE(vol->unmount());
        if (c.wrapped) {
            EXPECT_EQ(markersInImage(), 0u) << c.name;
        } else {
            // The fault this guards against: names the item run shredded, alive in the journal.
            EXPECT_GT(markersInImage(), 0u) << c.name;
        }
        EXPECT_EQ(vol->check(), "") << c.name;
        // The volume is released before the next case mounts a new one in the same folder.
        vol.reset();
    }
}

TEST_F(JournalShredTest, AFreeSpaceRunOverwritesALargeJournalAfterItsFill) {
    // The volume is 160 MiB with 4 KiB blocks and a 64 MiB journal, so the journal is a large
    // share of the volume.
    mount(160LL << 20, 4096, 64LL << 20);
    if (IsSkipped() || HasFatalFailure()) return;
    // Registering the volume under a name makes shredding that name a free-space run on it.
    h.volumes.volumes = {{"Journaled", vol->path()}};
    h.engine.setJournalBudget(std::chrono::nanoseconds(0));  // the item run leaves the names
    // This item run leaves the names in the journal, so the free-space run that follows has
    // something to remove.
    shred({makeMarkedFolder()});
    const std::size_t linesBefore = h.logLines.lines().size();

    const RunReport report = shred({"Journaled"});

    ASSERT_EQ(report.entries.size(), 1u);
    EXPECT_EQ(report.entries[0].result, EntryResult::Destroyed);
    // The budget is still zero, yet the free-space run must wrap the journal and report no names
    // left.
    EXPECT_TRUE(report.namesInJournal.empty());
    const auto all = h.logLines.lines();
    std::vector<std::string> lines(all.begin() + static_cast<std::ptrdiff_t>(linesBefore), all.end());
    // Only the lines titled with this volume's name are kept, so the item run's lines, titled by
    // path, drop out.
    lines.erase(
        std::remove_if(lines.begin(), lines.end(),
                       [](const std::string& l) { return l.find(" for: Journaled") == std::string::npos; }),
        lines.end());
    // The journal's begin and end must fall inside the free-space run's begin and end.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Freespace shredding begin for: Journaled", "Journal shredding begin for: Journaled",
                         "Journal shredding end for: Journaled", "Freespace shredding end for: Journaled"}));
    {
        std::lock_guard lock(h.display.m);
        // The cancel state the display recorded over the run, in order: enabled, disabled,
        // enabled, disabled.
        EXPECT_EQ(h.display.cancelEnabled, (std::vector<bool>{true, false, true, false}));
    }
    // Neither the fill nor the wrap may leave a file or folder in the volume's root.
    EXPECT_EQ(namesIn(vol->path()), (std::set<std::string>{".", "..", "lost+found"}));

    ASSERT_TRUE(vol->unmount());
    EXPECT_EQ(markersInImage(), 0u);
    EXPECT_EQ(vol->check(), "");
}

TEST_F(JournalShredTest, ACancelDuringTheJournalStopsItAndSaysNamesMayRemain) {
    mount(32LL << 20, 1024, 4LL << 20);
    if (IsSkipped() || HasFatalFailure()) return;
    h.volumes.volumes = {{"Journaled", vol->path()}};
    bool cancelled = false;
    // On the first display update made while the journal is being overwritten, the free-space run
    // is cancelled once.
    h.display.onFields = [&](const DisplayFields&) {
        if (!cancelled && h.engine.currentActivity().kind == Activity::Kind::OverwritingJournal) {
            cancelled = true;
            h.engine.mCancelFreespace();  // answered "Yes" below
        }
    };
    h.alerts.answers = {Answer::Yes};  // to the cancel confirmation

    const RunReport report = shred({"Journaled"});

    EXPECT_TRUE(cancelled);
    // namesInJournal names the mount path, while the log line below uses the volume's name.
    EXPECT_EQ(report.namesInJournal, std::vector<std::string>{vol->path()});
    EXPECT_TRUE(contains(h.logLines.lines(), namesMayRemainText("Journaled")));
    EXPECT_FALSE(contains(h.logLines.lines(), "Journal shredding end for: Journaled"));
    EXPECT_FALSE(h.engine.freeSpace().cancelRequested()) << "the request does not outlive the journal";
    // The cancelled wrap must still remove whatever it created in the volume.
    EXPECT_EQ(namesIn(vol->path()), (std::set<std::string>{".", "..", "lost+found"}));
    ASSERT_TRUE(vol->unmount());
    EXPECT_EQ(vol->check(), "");
}

}  // namespace
}  // namespace korvane
