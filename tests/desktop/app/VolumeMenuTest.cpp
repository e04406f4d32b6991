// SPDX-License-Identifier: GPL-3.0-or-later
// The volume menu and pop-up on real volumes: small ext4 images mounted through loop devices
// while the application runs. The mounts are made in a mount namespace of this test process's
// own, so nothing else on the machine ever sees them. Needs root and the e2fsprogs and
// util-linux tools; skips without them.

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "AppFixture.h"
#include "desktop/app/MainWindow.h"
#include "desktop/engine/ProgressView.h"
#include "desktop/platform/QtAlertPresenter.h"
#include "support/EngineFakes.h"
#include "support/ScopedTmpfs.h"

namespace korvane::desktop::test {
namespace {

using korvane::test::exists;

bool run(const QString& program, const QStringList& arguments, std::string* error = nullptr) {
    QProcess p;
    p.start(program, arguments);
    const bool ok = p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!ok && error)
        *error = (program + QLatin1Char(' ') + arguments.join(QLatin1Char(' '))).toStdString() + ": " +
                 QString::fromLocal8Bit(p.readAllStandardError()).toStdString();
    return ok;
}

const char* const kTools[] = {"mkfs.ext4", "mount", "umount", "truncate"};

class VolumeMenu : public AppFixture {
protected:
    void SetUp() override {
        KORVANE_REQUIRE_ROOT();
        for (const char* tool : kTools)
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << "needs " << tool;
        AppFixture::SetUp();
    }
    void TearDown() override {
        AppFixture::TearDown();
        for (auto it = mounted_.rbegin(); it != mounted_.rend(); ++it) unmount(*it);
    }

    // A 16 MiB ext4 volume labelled with the mount point's name, mounted there.
    std::string mountVolume(const std::string& relative) {
        const std::string mountPoint = dir_ / relative;
        const std::string label = mountPoint.substr(mountPoint.rfind('/') + 1);
        const std::string image = dir_ / ("image" + std::to_string(mounted_.size()));
        std::filesystem::create_directories(mountPoint);
        std::string error;
        const QString img = QString::fromStdString(image);
        if (!run(QStringLiteral("truncate"), {QStringLiteral("-s"), QStringLiteral("16M"), img}, &error) ||
            !run(QStringLiteral("mkfs.ext4"),
                 {QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-L"),
                  QString::fromStdString(label), img},
                 &error) ||
            !run(QStringLiteral("mount"),
                 {QStringLiteral("-o"), QStringLiteral("loop"), img, QString::fromStdString(mountPoint)},
                 &error)) {
            ADD_FAILURE() << error;
            return mountPoint;
        }
        mounted_.push_back(mountPoint);
        return mountPoint;
    }
    void unmount(const std::string& mountPoint) {
        // The loop device goes with the mount (mount -o loop sets it to clear itself).
        std::string error;
        if (!run(QStringLiteral("umount"), {QString::fromStdString(mountPoint)}, &error))
            ADD_FAILURE() << error;
        std::erase(mounted_, mountPoint);
    }

    // A row's text: the volume's name, then its mount point in brackets.
    static bool named(const QString& text, const QString& title) {
        return text == title || text.startsWith(title + QStringLiteral(" ("));
    }
    // The rows of the menu and the pop-up that carry a title, with the free-space path of each.
    std::vector<int> menuRows(const QString& title) {
        std::vector<int> rows;
        const QList<QAction*> items = window().mFreeSpaceMenu()->actions();
        for (int i = 0; i < items.size(); ++i)
            if (named(items[i]->text(), title)) rows.push_back(i);
        return rows;
    }
    std::vector<int> popupRows(const QString& title) {
        std::vector<int> rows;
        for (int i = 0; i < window().mFreespacePopup()->count(); ++i)
            if (named(window().mFreespacePopup()->itemText(i), title)) rows.push_back(i);
        return rows;
    }
    int rowOfPath(const std::string& freespacePath) {
        const auto volumes = app().volumes().snapshot();
        for (std::size_t i = 0; i < volumes->size(); ++i)
            if ((*volumes)[i].freespacePath == freespacePath) return static_cast<int>(i);
        return -1;
    }

    std::vector<std::string> mounted_;
};

TEST_F(VolumeMenu, AVolumeMountedWhileTheApplicationRunsAppearsInTheMenuAndThePopUpAndGoesWhenUnmounted) {
    launch();
    const QString title = QStringLiteral("KvxScratch");
    ASSERT_TRUE(menuRows(title).empty());
    const std::string volume = mountVolume("KvxScratch");
    ASSERT_TRUE(waitFor([&] { return menuRows(title).size() == 1 && popupRows(title).size() == 1; }, 10000));
    EXPECT_EQ(menuRows(title), popupRows(title)) << "row i of the menu is row i of the pop-up";
    // The engine's lookups see the same lists.
    EXPECT_EQ(app().volumes().getDiskMenuItem(volume), std::optional<std::string>("KvxScratch"));
    EXPECT_EQ(app().volumes().pathForDisk("KvxScratch"), volume);

    unmount(volume);
    EXPECT_TRUE(waitFor([&] { return menuRows(title).empty() && popupRows(title).empty(); }, 10000));
}

TEST_F(VolumeMenu, TwoVolumesOfOneNameAreBothListedAndEachItemShredsItsOwn) {
    const std::string first = mountVolume("a/Twin"), second = mountVolume("b/Twin");
    launch();
    const QString title = QStringLiteral("Twin");
    ASSERT_EQ(menuRows(title).size(), 2u);
    ASSERT_EQ(popupRows(title).size(), 2u);
    // A person tells them apart by their mount points.
    EXPECT_EQ(window().mFreespacePopup()->itemText(rowOfPath(first)),
              QStringLiteral("Twin (%1)").arg(QString::fromStdString(first)));
    EXPECT_EQ(window().mFreeSpaceMenu()->actions()[rowOfPath(second)]->text(),
              QStringLiteral("Twin (%1)").arg(QString::fromStdString(second)));
    setSetting(SettingKey::ConfirmFreespace, 1);
    // Answered "No" (the default): the fill folder is made on the chosen volume and left there
    // empty, which shows which volume the item went to without filling it.
    const std::string fillFolder = "/Korvane X FreeSpace";

    AlertAnswers::setNextAnswer(Answer::No);
    window().mFreespacePopup()->setCurrentIndex(rowOfPath(second));
    window().freespacePopupButton()->click();
    ASSERT_TRUE(waitFor([&] { return !app().engine().workersRunning(); }));
    EXPECT_TRUE(exists(second + fillFolder));
    EXPECT_FALSE(exists(first + fillFolder));

    AlertAnswers::setNextAnswer(Answer::No);
    window().mFreeSpaceMenu()->actions()[rowOfPath(first)]->trigger();
    ASSERT_TRUE(waitFor([&] { return !app().engine().workersRunning(); }));
    EXPECT_TRUE(exists(first + fillFolder));
}

TEST_F(VolumeMenu, ThePopUpKeepsTheUsersVolumeAcrossMountChangesAndChoosesNoneOnceItIsGone) {
    const std::string before = mountVolume("KvxBefore"), backup = mountVolume("KvxBackup");
    launch();
    QComboBox* popup = window().mFreespacePopup();
    QPushButton* shred = window().freespacePopupButton();
    EXPECT_EQ(popup->currentIndex(), -1) << "no volume is chosen for the user";
    EXPECT_FALSE(shred->isEnabled());

    popup->setCurrentIndex(rowOfPath(backup));
    ASSERT_TRUE(shred->isEnabled());
    // Its row moves up when a volume listed before it goes (and other volumes may come and go
    // meanwhile: the machine's).
    unmount(before);
    ASSERT_TRUE(waitFor([&] { return popupRows(QStringLiteral("KvxBefore")).empty(); }, 10000));
    EXPECT_EQ(popup->currentIndex(), rowOfPath(backup));
    EXPECT_TRUE(named(popup->currentText(), QStringLiteral("KvxBackup")))
        << popup->currentText().toStdString();

    // Pressing now works on the chosen volume: "No" to the question leaves its fill folder.
    setSetting(SettingKey::ConfirmFreespace, 1);
    AlertAnswers::setNextAnswer(Answer::No);
    shred->click();
    ASSERT_TRUE(waitFor([&] { return !app().engine().workersRunning(); }));
    EXPECT_TRUE(exists(backup + "/Korvane X FreeSpace"));

    std::filesystem::remove_all(backup + "/Korvane X FreeSpace");
    unmount(backup);
    ASSERT_TRUE(waitFor([&] { return popupRows(QStringLiteral("KvxBackup")).empty(); }, 10000));
    EXPECT_EQ(popup->currentIndex(), -1);
    EXPECT_FALSE(shred->isEnabled()) << "nothing is shredded until the user chooses again";
}

// Records every change of a control's enabled state.
class EnabledChanges : public QObject {
public:
    explicit EnabledChanges(QWidget* w) : widget_(w) { w->installEventFilter(this); }
    std::vector<bool> changes;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget_ && event->type() == QEvent::EnabledChange)
            changes.push_back(widget_->isEnabled());
        return false;
    }

private:
    QWidget* widget_;
};

TEST_F(VolumeMenu, AFillChosenInThePopUpEnablesTheCancelButtonOnlyWhileItRunsAndGuardsQuittingMeanwhile) {
    const std::string volume = mountVolume("KvxFill");
    launch();
    setSetting(SettingKey::ConfirmFreespace, 0);
    korvane::test::NotificationLog seen(app().notifications(), {kFreespaceNotification});
    EnabledChanges cancel(app().progress().cancelFreespaceButton());
    const long long freeBefore = korvane::test::freeBytes(volume);

    window().mFreespacePopup()->setCurrentIndex(rowOfPath(volume));
    window().freespacePopupButton()->click();
    bool guarded = false;
    ASSERT_TRUE(waitFor(
        [&] {
            guarded = guarded || controller().applicationShouldTerminate() ==
                                     Controller::TerminateReply::TerminateCancel;
            return !app().engine().workersRunning();
        },
        120000));
    QCoreApplication::processEvents();

    EXPECT_TRUE(guarded) << "quitting was refused while the fill ran";
    EXPECT_FALSE(controller().freespaceShreddingInProgress());
    EXPECT_EQ(seen.seen(), (std::vector<std::string>{"dovrelKorvaneFreespaceNotification|" + volume,
                                                     "dovrelKorvaneFreespaceNotification"}));
    // The fill, then the turn of the volume's journal (an ext4 with one), each cancellable.
    EXPECT_EQ(cancel.changes, (std::vector<bool>{true, false, true, false}));
    EXPECT_FALSE(exists(volume + "/Korvane X FreeSpace")) << "the fill cleaned up after itself";
    EXPECT_GE(korvane::test::freeBytes(volume), freeBefore - 65536);
}

}  // namespace
}  // namespace korvane::desktop::test
