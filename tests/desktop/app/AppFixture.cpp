// SPDX-License-Identifier: GPL-3.0-or-later
#include "AppFixture.h"

#include <sys/stat.h>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <cstdlib>

#include "desktop/app/DroppedItemsModel.h"
#include "desktop/app/ItemListView.h"
#include "desktop/app/MainWindow.h"
#include "desktop/platform/QtAlertPresenter.h"
#include "log/LogFilePath.h"
#include "settings-store/SettingsLocation.h"

namespace korvane::desktop::test {

// Each variable passed to set() is restored: the saved value is written back, or the variable is
// removed if it did not exist before.
ScopedEnvironment::~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
}

void ScopedEnvironment::set(const std::string& name, const std::string& value) {
    // Only the first set() of a name records the old value, so setting a variable twice still
    // restores the value from before the fixture.
    if (!saved_.count(name)) {
        const char* old = std::getenv(name.c_str());
        saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    ::setenv(name.c_str(), value.c_str(), 1);
}

void AppFixture::SetUp() {
    home_ = dir_ / "home";
    configHome_ = dir_ / "config";
    stateHome_ = dir_ / "state";
    runtime_ = dir_ / "runtime";
    // Every folder lives under dir_, so it goes away with the temporary folder.
    for (const std::string& d : {home_, configHome_, stateHome_, runtime_}) ::mkdir(d.c_str(), 0700);
    // Whatever reads the environment finds the test's folders, never the real user's files.
    env_.set("HOME", home_);
    env_.set("XDG_CONFIG_HOME", configHome_);
    env_.set("XDG_STATE_HOME", stateHome_);
    env_.set("XDG_CACHE_HOME", dir_ / "cache");
    env_.set("XDG_RUNTIME_DIR", runtime_);

    // Options are read only after the environment is redirected, so paths such as the log file
    // come from the test's folders; the end-to-end test checks the log lies under stateHome_.
    options_ = ApplicationOptions::fromEnvironment();
    // Quitting is recorded in exits_ rather than ending the test process.
    options_.hooks.exitApplication = [this](int status) { exits_.push_back(status); };
    options_.hooks.openUrl = [this](const QUrl& url) {
        urls_.push_back(url);
        return true;
    };
    // No bus at all, unless a test brings its own: a test never keeps the real machine awake.
    options_.hooks.powerBuses = [] {
        const QDBusConnection none(QStringLiteral("korvane-test-no-bus"));
        return PowerAssertionBuses{none, none};
    };
    // The mutex guards console_ against writes from other threads while consoleLines copies it.
    options_.hooks.console = [this](const std::string& line) {
        std::lock_guard lock(consoleMutex_);
        console_.push_back(line);
    };
    // Canned alert answers are cleared here and in TearDown, so an answer left by one test never
    // answers another's question.
    AlertAnswers::clear();
}

void AppFixture::TearDown() {
    // The application is destroyed first, before the answers are cleared and before env_ restores
    // the environment when the fixture is destroyed.
    app_.reset();
    AlertAnswers::clear();
}

void AppFixture::launch(const std::vector<std::string>& opened) {
    // The application reads options_ as the test has left them, so tests change options_ before
    // calling launch.
    app_ = std::make_unique<Application>(options_);
    app_->openFiles(opened);
    app_->finishLaunching();
    // The volumes are measured on a thread of their own; the menus follow on this one.
    (void)waitFor([this] { return !app_->controller().volumeSurveyBusy(); });
    QCoreApplication::sendPostedEvents(&app_->controller());
}

void AppFixture::setSetting(SettingKey key, std::int64_t value) {
    Preferences& p = app_->preferences();
    // The value goes in as the displayed value and is then committed, the panel's own two steps.
    p.setDisplayedValue(key, value);
    p.commitDisplayedValues();
}

bool AppFixture::drop(const std::vector<std::string>& paths) {
    QList<QUrl> urls;
    for (const std::string& p : paths) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(p)));
    return dropUrls(urls);
}

bool AppFixture::dropUrls(const QList<QUrl>& urls) {
    // The events go to the table view's viewport, the widget that takes drag and drop events in a
    // Qt item view.
    QWidget* target = window().droppedItemsTableView()->viewport();
    QMimeData mime;
    mime.setUrls(urls);
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    // A refused drag-enter ends the attempt, as a real drag would show no drop.
    if (!enter.isAccepted()) return false;
    QDropEvent dropped(QPointF(at), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &dropped);
    // Success needs the drop accepted as a copy; a drop accepted as a move counts as failure.
    return dropped.isAccepted() && dropped.dropAction() == Qt::CopyAction;
}

std::vector<std::string> AppFixture::rowNames() const {
    std::vector<std::string> out;
    const DroppedItemsModel& model = app_->controller().droppedItems();
    // The text shown in column 0 of each row, in the model's row order.
    for (int r = 0; r < model.rowCount(); ++r)
        out.push_back(model.index(r, 0).data().toString().toStdString());
    return out;
}

std::vector<std::string> AppFixture::rowToolTips() const {
    std::vector<std::string> out;
    const DroppedItemsModel& model = app_->controller().droppedItems();
    for (int r = 0; r < model.rowCount(); ++r)
        out.push_back(model.index(r, 0).data(Qt::ToolTipRole).toString().toStdString());
    return out;
}

// QTest::qWaitFor keeps processing events while it polls and answers done's last value.
bool AppFixture::waitFor(const std::function<bool()>& done, int ms) { return QTest::qWaitFor(done, ms); }

std::vector<std::string> AppFixture::consoleLines() const {
    std::lock_guard lock(consoleMutex_);
    // A copy is returned, taken under the lock.
    return console_;
}

}  // namespace korvane::desktop::test
