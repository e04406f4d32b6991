// SPDX-License-Identifier: GPL-3.0-or-later
// The list of items: drops, order, rows, the two buttons, and Shred List handing the list to
// the engine while the window's list is free at once.

#include <poll.h>
#include <unistd.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDBusConnection>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "AppFixture.h"
#include "desktop/app/DroppedItemsModel.h"
#include "desktop/app/ItemListView.h"
#include "desktop/app/ItemPathsFromMime.h"
#include "desktop/app/MainWindow.h"
#include "support/FakePowerServices.h"
#include "support/PrivateBus.h"

namespace korvane::desktop::test {
namespace {

using korvane::test::exists;
using korvane::test::writeFile;

class ItemList : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        launch();
        // Nothing to answer: no confirmation, whatever the disk under the test folder is.
        setSetting(SettingKey::ConfirmFiles, 0);
        setSetting(SettingKey::ConfirmFolders, 0);
        setSetting(SettingKey::ConfirmSSD, 0);
    }
    std::string file(const std::string& relative) {
        const std::string path = dir_ / relative;
        writeFile(path, "some content of " + relative);
        return path;
    }
    bool buttonsEnabled() {
        const bool shred = window().shredListButton()->isEnabled();
        EXPECT_EQ(shred, window().clearListButton()->isEnabled()) << "the two buttons go together";
        return shred;
    }
};

// The second drop carries a twice while a is already listed, so repeats inside one drop and
// repeats across drops both end as a single row.
TEST_F(ItemList, DroppingTheSameFileTwiceLeavesOneRow) {
    const std::string a = file("a.txt");
    EXPECT_TRUE(drop({a}));
    EXPECT_TRUE(drop({a, a}));
    EXPECT_EQ(controller().droppedItems().items(), std::vector<std::string>{a});
}

// Trace with the paths under the test folder: lowercased, "a/yellow" comes first, then "b/alpha"
// before "b/zeta", and "b2/apple" last because '/' sorts before '2'. A plain byte order would
// instead put "B2/..." before "a/..." and "Zeta" before "alpha".
TEST_F(ItemList, RowsAreSortedAcrossFoldersByWholePathIgnoringCaseAndShowNamesWithPathsAsToolTips) {
    // The subfolders must exist before file() writes into them.
    for (const char* d : {"b", "B2", "a"}) ::mkdir((dir_ / d).c_str(), 0700);
    const std::string bZ = file("b/Zeta"), b2a = file("B2/apple"), aY = file("a/yellow"),
                      bA = file("b/alpha");
    // Two separate drops in mixed order, so the final order can only come from sorting, not from
    // the order of arrival.
    drop({bZ, b2a});
    drop({aY, bA});
    // By whole path: the folder decides before the name, and case does not count.
    EXPECT_EQ(controller().droppedItems().items(), (std::vector<std::string>{aY, bA, bZ, b2a}));
    // The Name column shows only the last path component, while the tool tip holds the whole path.
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"yellow", "alpha", "Zeta", "apple"}));
    EXPECT_EQ(rowToolTips(), (std::vector<std::string>{aY, bA, bZ, b2a}));
}

TEST_F(ItemList, ButtonsFollowTheListAndClearListShredsNothing) {
    // At start-up nothing is listed, so both buttons start disabled.
    EXPECT_FALSE(buttonsEnabled()) << "an empty list at start-up";
    const std::string a = file("a.txt");
    drop({a});
    EXPECT_TRUE(buttonsEnabled());
    // Clear List only empties the model: the file is still on disk, and no worker is started.
    window().clearListButton()->click();
    EXPECT_FALSE(buttonsEnabled());
    EXPECT_EQ(controller().droppedItems().rowCount(), 0);
    EXPECT_TRUE(exists(a));
    EXPECT_FALSE(app().engine().workersRunning());
}

TEST_F(ItemList, ShredListEmptiesTheListAtOnceAndASecondJobRunsBesideTheFirstEachKeepingTheMachineAwake) {
    // Keeping the machine awake needs a D-Bus daemon to host the logind object below.
    KORVANE_REQUIRE_DBUS_DAEMON();
    // A stand-in for logind on a bus of the test's own, in the system bus's role.
    korvane::test::PrivateBus bus(dir_.path());
    ASSERT_TRUE(bus.running()) << bus.error();
    // Registering the logind object under its well-known path and service name on the private bus
    // lets the application's idle-sleep requests reach it.
    QDBusConnection services = bus.connect();
    korvane::test::FakeLogind logind;
    korvane::test::ServiceThread serviceThread;
    serviceThread.adopt(&logind);
    ASSERT_TRUE(services.registerObject(QStringLiteral("/org/freedesktop/login1"), &logind,
                                        QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(services.registerService(QStringLiteral("org.freedesktop.login1")));
    // The fixture's SetUp already launched without the power-bus hook, so that instance is torn
    // down and a new one is launched whose two power connections both go to the private bus.
    // Settings do not carry over to the new launch, so confirmations are switched off again.
    AppFixture::TearDown();
    options_.hooks.powerBuses = [&bus] { return PowerAssertionBuses{bus.connect(), bus.connect()}; };
    launch();
    setSetting(SettingKey::ConfirmFiles, 0);
    setSetting(SettingKey::ConfirmSSD, 0);

    const std::string first = file("first.txt"), second = file("second.txt");
    drop({first});
    window().shredListButton()->click();
    // The list empties synchronously on the click, before the job has done any work.
    EXPECT_EQ(controller().droppedItems().rowCount(), 0) << "empty while the job runs";
    EXPECT_FALSE(buttonsEnabled());
    // The job cannot end before this thread hands it its progress: it is under way.
    EXPECT_TRUE(app().engine().workersRunning());

    // A second drop and a second click while the first job is still running start a second job
    // beside it.
    drop({second});
    EXPECT_TRUE(buttonsEnabled()) << "the list takes new items while the first job runs";
    window().shredListButton()->click();
    EXPECT_EQ(controller().droppedItems().rowCount(), 0);

    // Both jobs must finish, removing both files, before the logind calls are counted.
    ASSERT_TRUE(waitFor([&] { return !app().engine().workersRunning(); }));
    EXPECT_FALSE(exists(first));
    EXPECT_FALSE(exists(second));
    const auto calls = logind.calls();
    // Each job asks for its own lock, so two jobs give two calls.
    ASSERT_EQ(calls.size(), 2u) << "one idle-sleep lock per job";
    EXPECT_EQ(calls[0].why, QStringLiteral("Korvane Thread"));
    // The last lock went with its job (logind sees the end of its descriptor).
    pollfd p{logind.lockReadEnd(), POLLIN, 0};
    // poll waits up to 5000 ms for the lock's read end to become readable. A read of 0 bytes is
    // end-of-file, meaning every write end of the lock has been closed.
    ASSERT_EQ(::poll(&p, 1, 5000), 1);
    char byte;
    EXPECT_EQ(::read(logind.lockReadEnd(), &byte, 1), 0);
}

// Without the power-bus hook there is no logind to answer. The job must still run, and the failure
// is reported on the console instead.
TEST_F(ItemList, AJobRunsWhenTheMachineCannotBeKeptAwake) {
    const std::string a = file("a.txt");
    drop({a});
    window().shredListButton()->click();
    ASSERT_TRUE(waitFor([&] { return !app().engine().workersRunning(); }));
    EXPECT_FALSE(exists(a));
    bool said = false;
    for (const std::string& line : consoleLines())
        said = said || line.rfind("Preventing idle sleep failed", 0) == 0;
    EXPECT_TRUE(said) << "the refusal goes to the console";
}

TEST_F(ItemList, PathsOpenedAtLaunchAreListedOnceWithTheButtonsOnAndEachNamedOnTheConsole) {
    AppFixture::TearDown();  // a fresh start, this time with paths given at launch
    const std::string a = file("a.txt"), b = file("b.txt");
    // Launching with b, a, b gives the sorted, de-duplicated list a, b. The console instead names
    // each path as given, repeat included.
    launch({b, a, b});
    EXPECT_EQ(controller().droppedItems().items(), (std::vector<std::string>{a, b}));
    EXPECT_TRUE(buttonsEnabled());
    const std::vector<std::string> console = consoleLines();
    // Taking at most three lines keeps the slice inside the vector when the console has fewer
    // lines, so the test fails on the comparison instead.
    EXPECT_EQ(std::vector<std::string>(console.begin(),
                                       console.begin() + std::min<std::ptrdiff_t>(3, std::ssize(console))),
              (std::vector<std::string>{b, a, b}));
    EXPECT_TRUE(exists(a)) << "opening shreds nothing";
}

// What a drop carries, and what the list takes from it.
struct DropRow {
    const char* name;
    QList<QUrl> urls;
    // A row whose paths are empty expects localPathsOf to return nothing.
    std::vector<std::string> paths;  // empty: the drop is refused
};

// Lets googletest print a row by its name instead of dumping its bytes.
void PrintTo(const DropRow& row, std::ostream* os) { *os << row.name; }

class DropPayload : public ::testing::TestWithParam<DropRow> {};

// Only file URLs with no host, or with localhost, give paths. Their order follows the drop, and
// percent-escapes decode to raw bytes.
TEST_P(DropPayload, OnlyLocalFilesAreTaken) {
    QMimeData mime;
    mime.setUrls(GetParam().urls);
    EXPECT_EQ(localPathsOf(mime), GetParam().paths);
}

// The lambda names each instance after its row's name field, so failures read as
// Rows/DropPayload.OnlyLocalFilesAreTaken/NotUtf8.
INSTANTIATE_TEST_SUITE_P(
    Rows, DropPayload,
    ::testing::Values(
        DropRow{"OneFile", {QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt"))}, {"/tmp/a.txt"}},
        DropRow{"SpaceAndAccents",
                {QUrl(QStringLiteral("file:///tmp/a%20b/%C3%A9t%C3%A9"))},
                {"/tmp/a b/\xC3\xA9t\xC3\xA9"}},
        // A name that is not UTF-8 reaches the engine as the bytes the file system has.
        DropRow{"NotUtf8", {QUrl(QStringLiteral("file:///tmp/caf%E9"))}, {"/tmp/caf\xE9"}},
        DropRow{"WebAddressOnly", {QUrl(QStringLiteral("https://example.org/a.txt"))}, {}},
        DropRow{"RemoteShare", {QUrl(QStringLiteral("file://server/share/a.txt"))}, {}},
        DropRow{"LocalhostIsLocal", {QUrl(QStringLiteral("file://localhost/tmp/a"))}, {"/tmp/a"}},
        DropRow{"MixedKeepsTheLocalOnes",
                {QUrl(QStringLiteral("https://example.org/x")), QUrl::fromLocalFile(QStringLiteral("/tmp/b")),
                 QUrl(QStringLiteral("smb://server/c")), QUrl::fromLocalFile(QStringLiteral("/tmp/a"))},
                {"/tmp/b", "/tmp/a"}}),
    [](const ::testing::TestParamInfo<DropRow>& row) { return std::string(row.param.name); });

TEST_F(ItemList, TheTableRefusesADropWithoutLocalFiles) {
    // dropUrls reports false when the table refuses the drop.
    EXPECT_FALSE(dropUrls({QUrl(QStringLiteral("https://example.org/a.txt"))}));
    EXPECT_EQ(controller().droppedItems().rowCount(), 0);
    EXPECT_FALSE(buttonsEnabled());
}

TEST_F(ItemList, TwoItemsOfOneNameShowTheFolderEachIsIn) {
    for (const char* d : {"work", "home"}) ::mkdir((dir_ / d).c_str(), 0700);
    drop({file("work/notes.txt"), file("home/notes.txt")});
    const DroppedItemsModel& model = controller().droppedItems();
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"notes.txt", "notes.txt"}));
    // Sorting by whole path puts ".../home/notes.txt" before ".../work/notes.txt", so row 0 shows
    // the home folder in column 1.
    EXPECT_EQ(model.index(0, 1).data().toString().toStdString(), dir_ / "home");
    EXPECT_EQ(model.index(1, 1).data().toString().toStdString(), dir_ / "work");
}

TEST_F(ItemList, DeleteBackspaceAndTheContextMenuTakeRowsOffTheListAndShredNothing) {
    const std::string a = file("a.txt"), b = file("b.txt"), c = file("c.txt"), d = file("d.txt");
    drop({a, b, c, d});
    ItemListView* table = window().droppedItemsTableView();
    table->setFocus();
    // Row 0 is a. After Delete the list is b, c, d, so row 1 below is c.
    table->selectRow(0);
    QTest::keyClick(table, Qt::Key_Delete);
    EXPECT_EQ(rowToolTips(), (std::vector<std::string>{b, c, d}));
    table->selectRow(1);
    QTest::keyClick(table, Qt::Key_Backspace);
    EXPECT_EQ(rowToolTips(), (std::vector<std::string>{b, d}));

    // The context menu of a row, answered as a person would pick from it.
    const auto pick = [&](int row, const QString& command) {
        // The timer is armed before the event is sent, so it fires while the menu is open. It
        // picks the command and closes the menu, which lets sendEvent return.
        QTimer::singleShot(0, [command] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            // A failing ASSERT here returns only from this lambda, not from the test.
            ASSERT_NE(menu, nullptr);
            bool found = false;
            for (QAction* action : menu->actions()) {
                // Matching is on the exact action text, and every action with that text is
                // triggered.
                if (action->text() != command) continue;
                found = true;
                action->trigger();
            }
            EXPECT_TRUE(found) << command.toStdString();
            menu->close();
        });
        // This is the centre of the row's first cell, in viewport coordinates, which is what the
        // event takes as its local position.
        const QPoint at = table->visualRect(table->model()->index(row, 0)).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, table->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(table->viewport(), &event);
    };
    // With the list b, d, row 1 is d. Show in Folder opens the folder holding d, which is the test
    // folder itself.
    pick(1, QStringLiteral("Show in Folder"));
    EXPECT_EQ(openedUrls(), std::vector<QUrl>{QUrl::fromLocalFile(QString::fromStdString(dir_.path()))});
    pick(0, QStringLiteral("Remove from List"));
    EXPECT_EQ(rowToolTips(), std::vector<std::string>{d});
    table->selectRow(0);
    QTest::keyClick(table, Qt::Key_Delete);
    EXPECT_EQ(controller().droppedItems().rowCount(), 0);
    EXPECT_FALSE(buttonsEnabled());
    // Every way of taking rows off the list leaves the files on disk.
    for (const std::string& path : {a, b, c, d}) EXPECT_TRUE(exists(path)) << path;
}

TEST_F(ItemList, APathWithNothingThereIsNotAddedAndTheWindowSaysSo) {
    const std::string a = file("a.txt"), gone = dir_ / "gone.txt";
    // The missing path comes first in the drop, yet a is still added. Only the note names the
    // missing one.
    drop({gone, a});
    EXPECT_EQ(rowToolTips(), std::vector<std::string>{a});
    EXPECT_TRUE(window().noteText().contains(QString::fromStdString(gone)))
        << window().noteText().toStdString();
    drop({file("b.txt")});
    // The next addition that succeeds clears the note.
    EXPECT_EQ(window().noteText(), QString()) << "the word goes with the next addition";
}

}  // namespace
}  // namespace korvane::desktop::test
