// SPDX-License-Identifier: GPL-3.0-or-later
// The volume lists are measured away from the main thread: a mount whose file system stops
// answering must not freeze the window.

#include <QComboBox>
#include <QMenu>
#include <condition_variable>
#include <mutex>

#include "AppFixture.h"
#include "desktop/app/MainWindow.h"

namespace korvane::desktop::test {
namespace {

OfferedVolume volume(const std::string& title, const std::string& path) {
    OfferedVolume v;
    v.title = title;
    v.freespacePath = path;
    v.volume.mountPoint = path;
    return v;
}

class VolumeSurveyTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        options_.hooks.measureVolumes = [this] {
            std::unique_lock lock(mutex_);
            ++measured_;
            hung_.wait(lock, [this] { return answering_; });
            return volumes_;
        };
    }
    void TearDown() override {
        answer();  // nothing may hang the application's end
        AppFixture::TearDown();
    }
    void answer() {
        {
            std::lock_guard lock(mutex_);
            answering_ = true;
        }
        hung_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable hung_;
    bool answering_ = true;
    int measured_ = 0;
    std::vector<OfferedVolume> volumes_{volume("Root", "/")};
};

TEST_F(VolumeSurveyTest, AMeasurementThatHangsLeavesTheWindowWorkingAndItsListArrivesWhenItEnds) {
    launch();
    ASSERT_EQ(window().mFreespacePopup()->count(), 1);
    {
        std::lock_guard lock(mutex_);
        answering_ = false;  // a network mount stops answering
        volumes_.push_back(volume("Backup", "/media/backup"));
    }
    controller().populateFreespaceMenu();  // as a mount-table change does
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard lock(mutex_);
        return measured_ == 2;
    }));

    // The window goes on: the list takes items, the menus keep the lists they had.
    const std::string file = dir_ / "a.txt";
    korvane::test::writeFile(file, "x");
    EXPECT_TRUE(drop({file}));
    EXPECT_EQ(rowToolTips(), std::vector<std::string>{file});
    EXPECT_EQ(window().mFreespacePopup()->count(), 1);
    EXPECT_TRUE(controller().volumeSurveyBusy());

    answer();
    EXPECT_TRUE(waitFor([&] {
        return window().mFreespacePopup()->count() == 2 && window().mFreeSpaceMenu()->actions().size() == 2;
    }));
    EXPECT_EQ(window().mFreespacePopup()->itemText(1), QStringLiteral("Backup (/media/backup)"));
    EXPECT_EQ(app().volumes().pathForDisk("Backup"), "/media/backup");
}

}  // namespace
}  // namespace korvane::desktop::test
