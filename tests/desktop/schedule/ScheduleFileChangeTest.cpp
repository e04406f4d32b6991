// SPDX-License-Identifier: GPL-3.0-or-later
// The windows' scheduler over the real settings file while another process, the real korvane,
// changes the schedule in it: the panel and the timer take every change, and a firing never runs
// what the change undid, nor writes back what it replaced.

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <cstdlib>

#include "desktop/platform/QtMainThread.h"
#include "desktop/schedule/ScheduleWrapper.h"
#include "settings-store/QSettingsDefaultsStore.h"
#include "settings-store/SettingsLocation.h"
#include "support/Command.h"
#include "support/EngineFakes.h"
#include "support/TempDir.h"
#include "support/TestVolume.h"

namespace korvane::desktop {
namespace {

#ifdef KORVANE_EXECUTABLE
constexpr const char* kKorvane = KORVANE_EXECUTABLE;
#else
constexpr const char* kKorvane = nullptr;
#endif

class ScheduleFileChangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!kKorvane) GTEST_SKIP() << "built without the command line";
        // korvane and this process read the same settings file.
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) saved_ = old;
        ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        path_ = settingsFilePath(processEnvironment()).value();
        volume_ = std::make_unique<test::TestVolume>(dir.path(),
                                                     test::VolumeSpec{.bytes = 16LL << 20, .name = "Stick"});
        KORVANE_REQUIRE_VOLUME(*volume_);
        h.volumes.volumes = {{"Stick", volume_->path()}};
        h.set(SettingKey::NumberOfWrites, 1);
    }
    void TearDown() override {
        wrapper_.reset();
        if (saved_) {
            ::setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
        } else {
            ::unsetenv("XDG_CONFIG_HOME");
        }
    }
    // The windows, with the clock seam clockOffset seconds off the real one.
    ScheduleWrapper& start() {
        store_ = std::make_unique<QSettingsDefaultsStore>(path_);
        schedule_ = std::make_unique<Schedule>(*store_, [this] { return store_->sync(); });
        wrapper_ = std::make_unique<ScheduleWrapper>(ScheduleDependencies{
            *schedule_, h.engine, mainThread_, [] { return offeredVolumes(SystemWorkspace()); },
            [](const std::string& p) { return std::optional<std::string>(p); },
            [this] { return std::time(nullptr) + clockOffset.load(); }, dir / "run.lock", path_});
        return *wrapper_;
    }
    // "korvane schedule set ARGS...", as a person types it in a terminal beside the windows.
    void korvaneSet(std::vector<std::string> args) {
        args.insert(args.begin(), {kKorvane, "schedule", "set"});
        const auto result = test::runCommand(args);
        ASSERT_TRUE(result.ok()) << test::describe(args, result);
    }
    test::TempDir dir;
    std::unique_ptr<test::TestVolume> volume_;
    test::EngineHarness h;
    QtMainThread mainThread_;
    std::string path_;
    std::unique_ptr<QSettingsDefaultsStore> store_;
    std::unique_ptr<Schedule> schedule_;
    std::unique_ptr<ScheduleWrapper> wrapper_;
    std::atomic<std::time_t> clockOffset{0};

private:
    std::optional<std::string> saved_;
};

// The panel and the timer follow a change as it is made, before any firing.
TEST_F(ScheduleFileChangeTest, ThePanelAndTheTimerTakeAChangeAtOnce) {
    korvaneSet({"--hour", "3am", "--add", volume_->path()});
    ScheduleWrapper& s = start();
    ASSERT_TRUE(s.timer().armed());
    const ScheduleRecord before = schedule_->record();
    EXPECT_EQ(s.panel().mScheduleHourPopup()->currentIndex(), 2);

    korvaneSet({"--hour", "11pm"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.panel().mScheduleHourPopup()->currentIndex() == 10; }, 30000));
    ScheduleRecord expected = before;
    expected.hour = 10;
    expected.ampm = 1;
    EXPECT_EQ(s.timer().when(), nextRunTime(expected, std::time(nullptr))) << "armed for 23:00";
    EXPECT_EQ(s.panel().mScheduleAMPMPopup()->currentIndex(), 1);

    korvaneSet({"--remove", volume_->path()});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s.timer().armed(); }, 30000));
    EXPECT_EQ(s.panel().mScheduleNextTimeTextbox()->text(),
              QStringLiteral("Select a disk to enable freespace shredding"));
}

// korvane changes the file, and the timer fires before the windows have read the change (it
// was armed for the old hour, which has come). The firing reads the file: nothing is run, and
// nothing of the old record is written back.
TEST_F(ScheduleFileChangeTest, AFiringRunsTheScheduleAsItIsNow) {
    struct Change {
        std::vector<std::string> args;
        const char* what;
    };
    for (const Change& change :
         {Change{{"--remove", "Stick"}, "removed"}, Change{{"--hour", "11pm"}, "another hour"}}) {
        SCOPED_TRACE(change.what);
        korvaneSet({"--hour", "3am", "--add", volume_->path()});
        ScheduleWrapper& s = start();
        ASSERT_TRUE(s.timer().armed());
        QSignalSpy fired(&s.timer(), &ScheduleTimer::fired);
        QSignalSpy finished(&s, &ScheduleWrapper::runFinished);

        korvaneSet(change.args);
        s.timer().armAt(std::time(nullptr) - 1);  // the old hour has come
        ASSERT_TRUE(fired.wait(30000));
        h.engine.waitForWorkers();
        QCoreApplication::processEvents();

        EXPECT_EQ(finished.count(), 0) << "nothing ran";
        EXPECT_FALSE(test::exists(volume_->path() + "/Korvane X FreeSpace"));
        QSettingsDefaultsStore file(path_);
        Schedule onFile(file, nullptr);
        EXPECT_EQ(onFile.record().lastTime, "Never");
        if (change.args[0] == "--remove") {
            EXPECT_TRUE(onFile.record().specificDisks.empty());
        } else {
            EXPECT_EQ(onFile.record().hour, 10);
            EXPECT_EQ(onFile.record().ampm, 1);
            EXPECT_EQ(s.panel().mScheduleHourPopup()->currentIndex(), 10);
        }
        wrapper_.reset();
    }
}

// A run under way while korvane changes the schedule: its end records when it ended, and the
// change stays.
TEST_F(ScheduleFileChangeTest, TheEndOfARunKeepsAChangeMadeDuringIt) {
    // The schedule set two days ago, and the windows started then: the moment they arm for has
    // passed when their clock is right again, and the timer fires at once.
    static constexpr std::time_t kOffset = -2 * 24 * 3600;
    store_ = std::make_unique<QSettingsDefaultsStore>(path_);
    {
        Schedule writer(
            *store_, [this] { return store_->sync(); }, [] { return std::time(nullptr) + kOffset; });
        ScheduleRecord r = writer.record();
        r.hour = 2;
        r.specificDisks = {chosenVolumeOf(offeredVolumes(SystemWorkspace()).back())};
        ASSERT_EQ(r.specificDisks[0].mountPoint, volume_->path());
        ASSERT_TRUE(writer.store(r));
    }
    bool changed = false;
    h.display.onFields = [&](const DisplayFields&) {
        if (std::exchange(changed, true)) return;
        korvaneSet({"--remove", volume_->path()});
    };
    clockOffset = kOffset;
    ScheduleWrapper& s = start();
    ASSERT_TRUE(s.timer().armed());
    clockOffset = 0;
    QSignalSpy finished(&s, &ScheduleWrapper::runFinished);
    ASSERT_TRUE(finished.wait(60000));
    h.engine.waitForWorkers();

    ASSERT_TRUE(changed) << "the run filled the volume";
    QSettingsDefaultsStore file(path_);
    Schedule onFile(file, nullptr);
    EXPECT_NE(onFile.record().lastTime, "Never");
    EXPECT_TRUE(onFile.record().specificDisks.empty()) << "the change made during the run";
    EXPECT_EQ(onFile.record().hour, 2);
}

}  // namespace
}  // namespace korvane::desktop
