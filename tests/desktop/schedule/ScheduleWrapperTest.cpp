// SPDX-License-Identifier: GPL-3.0-or-later
// The windows' scheduler with its panel under the offscreen platform, over a real engine and a
// real size-limited tmpfs for the volume it runs on.

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QToolButton>
#include <mutex>

#include "desktop/platform/QtMainThread.h"
#include "desktop/schedule/ScheduleWrapper.h"
#include "support/EngineFakes.h"
#include "support/ScopedTmpfs.h"
#include "support/TempDir.h"

namespace korvane::desktop {
namespace {

// Title and path fill both the menu entry and its VolumeInfo; a volume made without a uuid keeps
// an empty one, which is how Root is expected in the chosen list.
OfferedVolume offered(const std::string& title, const std::string& path, const std::string& uuid = "") {
    return OfferedVolume{title, path, VolumeInfo{path, title, "ext4", VolumeKind::Local, true, uuid}};
}

// Each test sets the store, mounted list and clock first, then calls start; the lambdas given to
// the wrapper read mounted_ and now_, so later setMounted and setNow calls reach a running
// wrapper.
class ScheduleWrapperTest : public ::testing::Test {
protected:
    // Made once the test has put what it needs in the store and the volume list.
    ScheduleWrapper& start() {
        // The Schedule is built over the harness store only here, so keys a test wrote before
        // start are what it loads, as the unknown-interval and timer-firing tests rely on.
        schedule_ = std::make_unique<Schedule>(h.store, nullptr);
        // The dependencies give the wrapper the mounted volumes, a path mapping, a clock and a
        // lock file kept in the test's own folder.
        wrapper_ = std::make_unique<ScheduleWrapper>(
            ScheduleDependencies{*schedule_, h.engine, mainThread_,
                                 [this] {
                                     // The lambda returns a copy of the list made under m_, so
                                     // setMounted can swap it without tearing a read.
                                     std::lock_guard lock(m_);
                                     return mounted_;
                                 },
                                 [](const std::string& path) { return std::optional<std::string>(path); },
                                 [this] {
                                     std::lock_guard lock(m_);
                                     // The clock seam: the wrapper's "now" is now_, which starts
                                     // at fixture construction and moves only through setNow.
                                     return now_;
                                 },
                                 dir_ / "run.lock"});
        return *wrapper_;
    }
    void setMounted(std::vector<OfferedVolume> volumes) {
        std::lock_guard lock(m_);
        mounted_ = std::move(volumes);
    }
    void setNow(std::time_t now) {
        std::lock_guard lock(m_);
        now_ = now;
    }
    // Missing keys read as "", strings as stored, anything else through defaultsIntegerValue, so a
    // key stored as integer 0 or as string "0" both compare equal to "0".
    std::string stored(const char* key) const {
        const auto value = h.store.objectForKey(std::string("freespaceScheduleDict/") + key);
        if (!value) return "";
        if (const auto* s = std::get_if<std::string>(&*value)) return *s;
        return std::to_string(defaultsIntegerValue(*value));
    }
    // As a person chooses a list position.
    static void choose(QComboBox* list, int position) {
        // QComboBox emits activated only on user interaction, not on setCurrentIndex, so it is
        // emitted by hand to reach handlers tied to that signal.
        list->setCurrentIndex(position);
        emit list->activated(position);
    }
    // Returns the first action with exactly this text, or nullptr; with two items of one name it
    // finds only the first.
    QAction* diskItem(const QString& text) {
        for (QAction* item : wrapper_->panel().specificDiskMenu()->actions())
            if (item->text() == text) return item;
        return nullptr;
    }
    QString nextText() { return wrapper_->panel().mScheduleNextTimeTextbox()->text(); }

    // Members are destroyed in reverse order, so wrapper_ goes before schedule_, mainThread_ and
    // the harness it was given.
    korvane::test::TempDir dir_;
    korvane::test::EngineHarness h;
    QtMainThread mainThread_;
    std::mutex m_;
    std::vector<OfferedVolume> mounted_{offered("Root", "/")};
    std::time_t now_ = std::time(nullptr);
    std::unique_ptr<Schedule> schedule_;
    std::unique_ptr<ScheduleWrapper> wrapper_;
};

TEST_F(ScheduleWrapperTest, FirstStartShowsTheFactoryScheduleAndArmsNothing) {
    ScheduleWrapper& s = start();
    SchedulePanel& p = s.panel();
    EXPECT_EQ(nextText(), QStringLiteral("Select a disk to enable freespace shredding"));
    EXPECT_EQ(p.mScheduleLastTimeTextbox()->text(), QStringLiteral("Never"));
    EXPECT_FALSE(s.timer().armed());
    // Position 0 is the daily interval, as the disabled day list confirms.
    EXPECT_EQ(p.mScheduleIntervalPopup()->currentIndex(), 0);
    EXPECT_FALSE(p.mScheduleDayPopup()->isEnabled()) << "a daily schedule has no day";
    EXPECT_TRUE(p.mScheduleHourPopup()->isEnabled());
    EXPECT_EQ(p.mSpecificDiskPopup()->text(), QStringLiteral("Specific Disks"));
    EXPECT_EQ(stored("D_LastTime"), "Never");
    // No specific disk is chosen yet, so the disk choice is stored as 0 and the timer stays
    // unarmed.
    EXPECT_EQ(stored("D_Disk"), "0");
}

TEST_F(ScheduleWrapperTest, ChoosingAVolumeArmsTheTimerAndDroppingItClearsIt) {
    ScheduleWrapper& s = start();
    QAction* root = diskItem(QStringLiteral("Root"));
    ASSERT_NE(root, nullptr);
    EXPECT_FALSE(root->isChecked());

    root->trigger();
    EXPECT_TRUE(root->isChecked());
    // A ChosenVolume holds name, uuid and path in that order; Root was offered without a uuid.
    EXPECT_EQ(schedule_->record().specificDisks, (std::vector<ChosenVolume>{{"Root", "", "/"}}));
    // Chosen disks are stored under one-based positions.
    EXPECT_EQ(stored("D_SpecificDisks/1/name"), "Root");
    ASSERT_TRUE(s.timer().armed());
    EXPECT_EQ(nextText().toStdString(), scheduleTimeText(*s.timer().when()));
    // Compared against the fake clock, which here equals fixture construction time.
    EXPECT_GT(*s.timer().when(), now_);

    root->trigger();
    EXPECT_FALSE(root->isChecked());
    EXPECT_TRUE(schedule_->record().specificDisks.empty());
    EXPECT_FALSE(s.timer().armed());
    EXPECT_EQ(nextText(), QStringLiteral("Select a disk to enable freespace shredding"));
}

TEST_F(ScheduleWrapperTest, TheDayListFollowsTheInterval) {
    ScheduleWrapper& s = start();
    SchedulePanel& p = s.panel();
    auto* days = qobject_cast<QStandardItemModel*>(p.mScheduleDayPopup()->model());

    // Monthly uses list positions from 7 on, where 7 is the 1st and 8 the 15th; the weekly
    // positions below them are disabled.
    choose(p.mScheduleIntervalPopup(), kMonthly);
    choose(p.mScheduleDayPopup(), 8);  // the 15th
    EXPECT_EQ(stored("D_Day"), "8");
    EXPECT_FALSE(days->item(3)->isEnabled());
    EXPECT_TRUE(days->item(8)->isEnabled());

    // Switching interval resets the day to the first position of the new range: 0 for weekly, 7
    // for monthly.
    choose(p.mScheduleIntervalPopup(), kWeekly);
    EXPECT_EQ(p.mScheduleDayPopup()->currentIndex(), 0) << "Sunday";
    EXPECT_EQ(stored("D_Day"), "0");
    EXPECT_EQ(stored("D_Interval"), "1");
    EXPECT_TRUE(days->item(3)->isEnabled());
    EXPECT_FALSE(days->item(7)->isEnabled());

    choose(p.mScheduleDayPopup(), 3);  // Wednesday
    choose(p.mScheduleIntervalPopup(), kMonthly);
    EXPECT_EQ(p.mScheduleDayPopup()->currentIndex(), 7) << "the 1st";
    EXPECT_EQ(stored("D_Day"), "7");

    choose(p.mScheduleIntervalPopup(), kDaily);
    EXPECT_FALSE(p.mScheduleDayPopup()->isEnabled());
    // With the second AM/PM choice, hour position 11 reads as midnight.
    choose(p.mScheduleAMPMPopup(), 1);
    choose(p.mScheduleHourPopup(), 11);
    EXPECT_EQ(p.mScheduleHourPopup()->currentText(), QStringLiteral("24:00 (midnight)"));
    EXPECT_EQ(stored("D_AMPM"), "1");
    EXPECT_EQ(stored("D_Hour"), "11");
}

TEST_F(ScheduleWrapperTest, MountingAndUnmountingRebuildTheListButLeaveTheTimer) {
    setMounted({offered("Root", "/"), offered("Backup", "/media/u/Backup")});
    ScheduleWrapper& s = start();
    diskItem(QStringLiteral("Backup"))->trigger();
    ASSERT_TRUE(s.timer().armed());
    const auto armedFor = s.timer().when();

    setMounted({offered("Root", "/")});
    // The menu is rebuilt only by this call here; a chosen volume that is gone stays listed and
    // ticked as "not mounted", and the armed moment is untouched.
    s.populateDiskMenu();
    QAction* gone = diskItem(QStringLiteral("Backup (not mounted)"));
    ASSERT_NE(gone, nullptr);
    EXPECT_TRUE(gone->isChecked());
    EXPECT_EQ(s.timer().when(), armedFor);

    setMounted({offered("Root", "/"), offered("Backup", "/media/u/Backup")});
    s.populateDiskMenu();
    QAction* back = diskItem(QStringLiteral("Backup"));
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->isChecked());
    EXPECT_EQ(back->toolTip(), QStringLiteral("/media/u/Backup"));
    EXPECT_EQ(s.timer().when(), armedFor);
}

// Two sticks both labelled "data": ticking one keeps it by its UUID, and only its item shows
// ticked, then and after the list is rebuilt.
TEST_F(ScheduleWrapperTest, TwoVolumesOfOneNameAreToldApart) {
    setMounted({offered("Root", "/"), offered("data", "/media/u/data", "aaaa"),
                offered("data", "/media/u/data1", "bbbb")});
    ScheduleWrapper& s = start();
    // Looked up anew on each call, since a rebuild may replace the menu's actions.
    const auto items = [&] {
        std::vector<QAction*> found;
        for (QAction* item : s.panel().specificDiskMenu()->actions())
            if (item->text() == QStringLiteral("data")) found.push_back(item);
        return found;
    };
    ASSERT_EQ(items().size(), 2u);
    // The second "data" item is the one at /media/u/data1 with uuid bbbb, so the stored choice
    // must carry that uuid.
    items()[1]->trigger();
    EXPECT_EQ(schedule_->record().specificDisks,
              (std::vector<ChosenVolume>{{"data", "bbbb", "/media/u/data1"}}));
    EXPECT_EQ(stored("D_SpecificDisks/1/uuid"), "bbbb");

    s.populateDiskMenu();
    ASSERT_EQ(items().size(), 2u);
    EXPECT_FALSE(items()[0]->isChecked());
    EXPECT_TRUE(items()[1]->isChecked());
    EXPECT_EQ(items()[1]->toolTip(), QStringLiteral("/media/u/data1"));
}

// The command line wrote the file while the windows were open.
TEST_F(ScheduleWrapperTest, ShowingThePanelTakesChangesMadeMeanwhile) {
    ScheduleWrapper& s = start();
    // Written straight into the store, as strings, behind the running wrapper.
    h.store.setObject("freespaceScheduleDict/D_Interval", std::string("1"));
    h.store.setObject("freespaceScheduleDict/D_Day", std::string("6"));
    h.store.setObject("freespaceScheduleDict/D_SpecificDisks/size", std::string("1"));
    h.store.setObject("freespaceScheduleDict/D_SpecificDisks/1/name", std::string("Root"));

    // Showing the panel reloads the record from the store and rearms from it.
    s.showPanel();

    EXPECT_EQ(s.panel().mScheduleIntervalPopup()->currentIndex(), kWeekly);
    EXPECT_EQ(s.panel().mScheduleDayPopup()->currentIndex(), 6);
    EXPECT_TRUE(diskItem(QStringLiteral("Root"))->isChecked());
    ASSERT_TRUE(s.timer().armed());
    std::tm local{};
    const std::time_t when = *s.timer().when();
    ::localtime_r(&when, &local);
    // Weekly day 6 is Saturday, counting 0 as Sunday as the day test shows.
    EXPECT_EQ(local.tm_wday, 6) << "a Saturday";
}

TEST_F(ScheduleWrapperTest, AnUnknownIntervalArmsNothing) {
    // Interval 5 has no list position, so the list shows -1, nothing is armed and the next-run
    // text begins with "None".
    h.store.setObject("freespaceScheduleDict/D_Interval", std::int64_t{5});
    h.store.setObject("freespaceScheduleDict/D_Disk", std::int64_t{kStartupDisk});
    ScheduleWrapper& s = start();
    EXPECT_FALSE(s.timer().armed());
    EXPECT_EQ(s.panel().mScheduleIntervalPopup()->currentIndex(), -1);
    EXPECT_TRUE(nextText().startsWith(QStringLiteral("None")));
}

// The clock seam puts "now" two days back: the next run the scheduler names has passed on the
// real clock, so its timer fires at once and the run treats the chosen tmpfs.
TEST_F(ScheduleWrapperTest, TheTimerFiringFillsTheChosenVolumeAndRecordsTheEnd) {
    // Mounting the tmpfs needs root.
    KORVANE_REQUIRE_ROOT();
    korvane::test::TempDir dir;
    // A 16 MiB tmpfs (16 << 20 = 16,777,216 bytes).
    korvane::test::ScopedTmpfs vol(dir.path(), 16 << 20);
    ASSERT_TRUE(vol.mounted()) << vol.error();
    h.volumes.volumes = {{"Scratch", vol.path()}};  // how the engine knows it as a volume
    h.set(SettingKey::NumberOfWrites, 1);
    h.set(SettingKey::OverwritePattern, 3);
    // Confirmation for free space is on, so the empty alert list at the end shows a scheduled run
    // asks nobody.
    h.set(SettingKey::ConfirmFreespace, 1);
    setMounted({offered("Root", "/"), offered("Scratch", vol.path())});
    h.store.setObject("freespaceScheduleDict/D_Interval", std::int64_t{kDaily});
    h.store.setObject("freespaceScheduleDict/D_SpecificDisks/size", std::int64_t{1});
    h.store.setObject("freespaceScheduleDict/D_SpecificDisks/1/name", std::string("Scratch"));
    // With "now" two days back, the next daily moment the scheduler names is already past on the
    // real clock, and a past moment fires at once.
    setNow(std::time(nullptr) - 2 * 24 * 3600);
    long long lowestFree = korvane::test::freeBytes(vol.path());
    std::mutex lowestMutex;
    // Samples free space at each display update to catch the fullest point, under lowestMutex; it
    // is read only after the workers are waited for.
    h.display.onFields = [&](const DisplayFields&) {
        std::lock_guard lock(lowestMutex);
        lowestFree = std::min(lowestFree, korvane::test::freeBytes(vol.path()));
    };

    ScheduleWrapper& s = start();
    ASSERT_TRUE(s.timer().armed());
    // From here on the real time: the run after this one lies ahead.
    setNow(std::time(nullptr));
    bool listsDisabledDuringRun = false;
    // Connected after the wrapper's own connection, and Qt calls slots in connection order, so the
    // lists are seen after the scheduler has started the run.
    QObject::connect(&s.timer(), &ScheduleTimer::fired, [&] {
        // After the scheduler's own handling: the run is on its way.
        listsDisabledDuringRun =
            !s.panel().mScheduleIntervalPopup()->isEnabled() && !s.panel().mSpecificDiskPopup()->isEnabled();
    });
    QSignalSpy finished(&s, &ScheduleWrapper::runFinished);
    ASSERT_TRUE(finished.wait(60000));
    // Waiting for the workers ensures no display update still touches lowestFree.
    h.engine.waitForWorkers();

    EXPECT_TRUE(listsDisabledDuringRun);
    EXPECT_TRUE(s.panel().mScheduleIntervalPopup()->isEnabled());
    EXPECT_TRUE(h.alerts.shown.empty()) << "nobody is asked at night";
    // Under 256 KiB free of 16 MiB counts as filled.
    EXPECT_LT(lowestFree, 256 * 1024) << "the volume was filled";
    EXPECT_FALSE(korvane::test::exists(vol.path() + "/Korvane X FreeSpace"));
    // The run's end time is kept in three places: the record, the store and the panel's text.
    const std::string last = schedule_->record().lastTime;
    EXPECT_NE(last, "Never");
    EXPECT_EQ(stored("D_LastTime"), last);
    EXPECT_EQ(s.panel().mScheduleLastTimeTextbox()->text().toStdString(), last);
    EXPECT_FALSE(s.running());
    // The timer was armed again at the firing, for a run still to come.
    ASSERT_TRUE(s.timer().armed());
    EXPECT_GT(*s.timer().when(), std::time(nullptr));
    EXPECT_EQ(finished.count(), 1);
}

}  // namespace
}  // namespace korvane::desktop
