// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QListView>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <algorithm>
#include <thread>

#include "desktop/engine/OpenPanels.h"
#include "support/EngineFakes.h"
#include "support/TempDir.h"

namespace korvane::desktop {
namespace {

using test::EngineHarness;
using test::NotificationLog;
using test::TempDir;

using Action = void (OpenPanels::*)();

struct ActionRow {
    const char* name;
    Action action;
    OpenPanelKind kind;
    bool onCallingThread;  // the run happens inside the action, not on a worker
};
void PrintTo(const ActionRow& row, std::ostream* os) { *os << row.name; }

const ActionRow kActions[] = {
    {"openDoc", &OpenPanels::openDoc, OpenPanelKind::Files, false},
    {"openFolder", &OpenPanels::openFolder, OpenPanelKind::Folders, false},
    {"openAlias", &OpenPanels::openAlias, OpenPanelKind::Links, true},
};

// An engine over real files in a folder of its own, and panels answered by the test.
class OpenPanelsTest : public ::testing::Test {
protected:
    std::vector<std::string> openNotifications() const {
        std::vector<std::string> runs;
        for (const std::string& n : notes.seen())
            if (n == kLoggerOpenNotification) runs.push_back(n);
        return runs;
    }

    TempDir dir;
    EngineHarness h;
    NotificationLog notes{h.notifications, {kLoggerOpenNotification, kLoggerCloseNotification}};
    std::vector<OpenPanelKind> asked;
    ChosenPaths answer;
    OpenPanels panels{h.engine, nullptr, [this](OpenPanelKind kind) {
                          asked.push_back(kind);
                          return answer;
                      }};
};

TEST_F(OpenPanelsTest, ACancelledPanelStartsNoRunAndLogsNothing) {
    test::writeFile(dir / "kept", "data");
    for (const ActionRow& row : kActions) {
        answer = std::nullopt;
        (panels.*row.action)();
        answer = std::vector<std::string>{};  // confirmed with nothing chosen: no run either
        (panels.*row.action)();
    }
    h.engine.waitForWorkers();
    EXPECT_EQ(asked, (std::vector<OpenPanelKind>{OpenPanelKind::Files, OpenPanelKind::Files,
                                                 OpenPanelKind::Folders, OpenPanelKind::Folders,
                                                 OpenPanelKind::Links, OpenPanelKind::Links}));
    EXPECT_TRUE(notes.seen().empty());
    EXPECT_TRUE(h.logLines.lines().empty());
    EXPECT_EQ(test::readFile(dir / "kept"), "data");
}

class EachPanel : public OpenPanelsTest, public ::testing::WithParamInterface<ActionRow> {};

// Three items answered "No" one after the other: the confirmations come in the panel's order,
// within one run, on the thread the panel's kind calls for.
TEST_P(EachPanel, StartsOneRunWithTheChosenItemsInThePanelsOrder) {
    const ActionRow& row = GetParam();
    std::vector<std::string> chosen;
    for (const char* name : {"c", "a", "b"}) {
        const std::string path = dir / name;
        if (row.kind == OpenPanelKind::Folders) {
            ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
        } else {
            test::writeFile(path, name);
        }
        chosen.push_back(path);
    }
    answer = chosen;
    std::vector<std::thread::id> alertThreads;
    h.alerts.onAlert = [&](const Question&) { alertThreads.push_back(std::this_thread::get_id()); };

    (panels.*row.action)();
    if (row.onCallingThread) {
        EXPECT_EQ(notes.seen().size(), 2u) << "the run is over when the action returns";
    }
    h.engine.waitForWorkers();

    EXPECT_EQ(asked, std::vector<OpenPanelKind>{row.kind});
    EXPECT_EQ(notes.seen(), (std::vector<std::string>{kLoggerOpenNotification, kLoggerCloseNotification}));
    ASSERT_EQ(h.alerts.shown.size(), 3u);
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        EXPECT_EQ(h.alerts.shown[i].subject, chosen[i]);
        EXPECT_TRUE(test::exists(chosen[i])) << "answered No";
        EXPECT_EQ(alertThreads[i] == std::this_thread::get_id(), row.onCallingThread);
    }
}

INSTANTIATE_TEST_SUITE_P(OpenPanels, EachPanel, ::testing::ValuesIn(kActions),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(OpenPanelSettings, EveryPanelTakesSeveralItemsFromHomeAndNeverResolvesLinks) {
    for (const ActionRow& row : kActions) {
        const auto panel = OpenPanels::makePanel(row.kind, nullptr);
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(panel->testOption(QFileDialog::DontResolveSymlinks));
        EXPECT_TRUE(panel->testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_EQ(panel->acceptMode(), QFileDialog::AcceptOpen);
        EXPECT_EQ(panel->labelText(QFileDialog::Accept), QStringLiteral("Shred"));
        EXPECT_EQ(panel->directory().absolutePath(), QDir::homePath());
        EXPECT_EQ(panel->fileMode(),
                  row.kind == OpenPanelKind::Folders ? QFileDialog::Directory : QFileDialog::ExistingFiles);
        EXPECT_LE(panel->nameFilters().size(), 1);
        for (const QString& filter : panel->nameFilters())
            EXPECT_TRUE(filter.contains(QStringLiteral("(*)")));
    }
}

// Answers the next real panel shown, as a person would: the panel is found on screen, moved to
// `folder`, the names selected in its list once the folder has been read, and "Shred" pressed.
// Should that not happen, the panel is cancelled after a while, so the test fails instead of
// hanging.
void answerNextRealPanel(const QString& folder, const QStringList& names,
                         const QString& confirm = QStringLiteral("Shred")) {
    auto* poll = new QTimer(qApp);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, folder, names, confirm, moved = false]() mutable {
        auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!panel) return;
        if (!std::exchange(moved, true)) panel->setDirectory(folder);
        auto* model = panel->findChild<QFileSystemModel*>();
        auto* list = panel->findChild<QListView*>(QStringLiteral("listView"));
        if (!model || !list || model->rowCount(model->index(folder)) < names.size()) return;  // still reading
        poll->deleteLater();
        // A click on the first name, Ctrl and a click on each further one.
        Qt::KeyboardModifiers modifiers;
        for (const QString& name : names) {
            const QRect row = list->visualRect(model->index(folder + QLatin1Char('/') + name));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, row.center());
            modifiers = Qt::ControlModifier;
        }
        // The confirm button keeps its title whatever is selected: pressing it shreds.
        for (QPushButton* button : panel->findChildren<QPushButton*>())
            if (button->text() == confirm) button->click();
    });
    poll->start();
    QTimer::singleShot(10000, qApp, [] {
        if (auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) panel->reject();
    });
}

// The panel that only fills the list takes files and folders alike, as they are, and shreds nothing.
TEST(AddItemsPanel, TakesTheSelectedFilesAndFoldersAndShredsNothing) {
    TempDir dir;
    test::writeFile(dir / "notes.txt", "kept");
    ASSERT_EQ(::mkdir((dir / "photos").c_str(), 0700), 0);
    EngineHarness h;
    OpenPanels panels(h.engine);

    answerNextRealPanel(QString::fromStdString(dir.path()),
                        {QStringLiteral("notes.txt"), QStringLiteral("photos")}, QStringLiteral("Add"));
    ChosenPaths chosen = panels.chooseListItems();
    ASSERT_TRUE(chosen.has_value()) << "the panel was not answered";
    std::sort(chosen->begin(), chosen->end());
    EXPECT_EQ(*chosen, (std::vector<std::string>{dir / "notes.txt", dir / "photos"}));
    EXPECT_FALSE(h.engine.workersRunning());
    EXPECT_TRUE(h.alerts.shown.empty());
    EXPECT_EQ(test::readFile(dir / "notes.txt"), "kept");
}

enum class LinkTarget { File, Folder, Nothing };

struct LinkRow {
    ActionRow panel;
    LinkTarget target;
};
void PrintTo(const LinkRow& row, std::ostream* os) {
    *os << row.panel.name << " " << static_cast<int>(row.target);
}

class RealOpenPanel : public ::testing::TestWithParam<LinkRow> {};

// The real panel, not a chooser: the path it reports is the link's own (the confirmation names
// it), and the run removes the link and leaves what it points to as it was.
TEST_P(RealOpenPanel, AChosenLinkIsShreddedAndItsTargetLeftAlone) {
    const LinkRow& row = GetParam();
    TempDir dir;
    TempDir elsewhere;
    test::writeFile(elsewhere / "target.txt", "the target's data");
    std::string target = elsewhere / "target.txt";
    if (row.target == LinkTarget::Folder) target = elsewhere.path();
    if (row.target == LinkTarget::Nothing) target = elsewhere / "nothing here";
    ASSERT_EQ(::symlink(target.c_str(), (dir / "link").c_str()), 0);
    EngineHarness h;
    h.alerts.answers = {Answer::Yes};
    OpenPanels panels(h.engine);

    answerNextRealPanel(QString::fromStdString(dir.path()), {QStringLiteral("link")});
    (panels.*row.panel.action)();
    h.engine.waitForWorkers();

    ASSERT_EQ(h.alerts.shown.size(), 1u) << "the panel was not answered";
    EXPECT_EQ(h.alerts.shown[0].subject, dir / "link");
    EXPECT_FALSE(test::exists(dir / "link"));
    EXPECT_EQ(test::readFile(elsewhere / "target.txt"), "the target's data");
}

std::string linkRowName(const ::testing::TestParamInfo<LinkRow>& info) {
    const char* const targets[] = {"File", "Folder", "Nothing"};
    return std::string(info.param.panel.name) + "_LinkTo" +
           targets[static_cast<std::size_t>(info.param.target)];
}

INSTANTIATE_TEST_SUITE_P(OpenPanels, RealOpenPanel,
                         ::testing::Values(LinkRow{kActions[0], LinkTarget::File},
                                           LinkRow{kActions[2], LinkTarget::File},
                                           LinkRow{kActions[2], LinkTarget::Folder},
                                           LinkRow{kActions[2], LinkTarget::Nothing}),
                         linkRowName);

// Qt's folder panel chooses one folder unless told otherwise; this one reports every folder
// selected, in the order they were named.
TEST(RealFolderPanel, TakesSeveralFolders) {
    TempDir dir;
    for (const char* name : {"one", "two", "three"}) ASSERT_EQ(::mkdir((dir / name).c_str(), 0700), 0);
    EngineHarness h;
    OpenPanels panels(h.engine);
    answerNextRealPanel(QString::fromStdString(dir.path()), {QStringLiteral("two"), QStringLiteral("one")});
    panels.openFolder();
    h.engine.waitForWorkers();

    ASSERT_EQ(h.alerts.shown.size(), 2u);  // both answered "No" by default
    EXPECT_EQ(h.alerts.shown[0].subject, dir / "two");
    EXPECT_EQ(h.alerts.shown[1].subject, dir / "one");
}

}  // namespace
}  // namespace korvane::desktop
