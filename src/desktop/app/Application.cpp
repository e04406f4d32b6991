// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/app/Application.h"

#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QIcon>
#include <QSessionManager>
#include <QUrl>
#include <cstdio>

#include "desktop/app/MainWindow.h"
#include "desktop/app/TerminationSignals.h"
#include "desktop/log/LogTexts.h"
#include "desktop/platform/SecondaryWindows.h"
#include "desktop/schedule/SchedulePanel.h"
#include "log/LogFilePath.h"
#include "log/LogLine.h"
#include "platform/Paths.h"
#include "platform/Sandbox.h"
#include "schedule/ScheduleLock.h"
#include "settings-store/SettingsLocation.h"
#include "volumes/LeftoverFills.h"
#include "volumes/SolidStateDisk.h"

namespace korvane::desktop {

ApplicationOptions ApplicationOptions::fromEnvironment() {
    ApplicationOptions options;
    options.settingsPath = settingsFilePath(processEnvironment());
    options.logFilePath = logFilePathForCurrentUser().value_or("");
    options.sandboxed = appIsSandboxed();
    options.hooks.exitApplication = [](int status) { QCoreApplication::exit(status); };
    options.hooks.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    options.hooks.powerBuses = [] { return PowerAssertionBuses::standard(); };
    return options;
}

std::unique_ptr<DefaultsStore> Application::makeStore(const std::optional<std::string>& path) {
    if (path) return std::make_unique<QSettingsDefaultsStore>(*path);
    // No home folder to keep them in: the settings last as long as the process.
    return std::make_unique<InMemoryDefaultsStore>();
}

ControllerHooks Application::hooksWithSync(ControllerHooks hooks) {
    hooks.syncDefaults = [this] { syncSettingsFile(); };
    return hooks;
}

void Application::syncSettingsFile() {
    auto* file = dynamic_cast<QSettingsDefaultsStore*>(defaults_.get());
    if (!file) return;
    if (Status written = file->sync(); !written && options_.hooks.console)
        options_.hooks.console("Could not save the settings: " + written.error().message);
}

Application::Application(ApplicationOptions options)
    : options_(std::move(options)),
      defaults_(makeStore(options_.settingsPath)),
      preferences_(*defaults_),
      alerts_(&progress_),  // alerts are centred over the window the progress area is in
      // A lookup from a worker that misses measures the volumes again right there, and the
      // menus follow on the main thread; it only happens during runs, which the controller
      // starts once it exists.
      volumes_([this] { controller_.refreshVolumesHere(); }),
      workspace_(options_.roots),
      engine_(EngineDependencies{preferences_, random_, mainThread_, progress_, alerts_, notifications_,
                                 volumes_, workspace_}),
      logWindow_(std::make_unique<LogWindow>()),
      logger_(ActivityLogDependencies{preferences_, notifications_, mainThread_, *logWindow_,
                                      systemLogClock(), options_.logFilePath,
                                      // The previous log is destroyed like a shredded file, with the
                                      // current passes and no progress.
                                      [this](const std::string& path) { engine_.shredForksQuietly(path); }}),
      controller_(ControllerDependencies{engine_, preferences_, *defaults_, notifications_, volumes_,
                                         workspace_, progress_, hooksWithSync(options_.hooks)}),
      mountWatcher_(options_.roots.mountInfo) {
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/korvane-x/korvane-x.png")));
    random_.seedFromSystem();
    engine_.setSandboxed(options_.sandboxed);
    engine_.setSolidStateTest(
        [roots = options_.roots, console = options_.hooks.console](const std::string& path) {
            return pathIsOnSolidStateDisk(path.c_str(), roots, console ? console : systemConsole());
        });
    // A log that was not written is said where the console lines go; the log window shows it too.
    logger_.setWriteFailureObserver([console = options_.hooks.console](const LogWriteFailure& failure) {
        (console ? console : systemConsole())(logWriteFailureText(failure));
    });
    connect(&mountWatcher_, &QtMountWatcher::mountsChanged, &controller_, &Controller::populateFreespaceMenu);

    // Every way the application can end runs the controller's last work once: the Quit event
    // (QCoreApplication::quit, the platform) is a request that may be refused; a session
    // that ends asks first; whatever else ends the main loop gets the last work on its way out.
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
        if (controller_.applicationShouldTerminate() == Controller::TerminateReply::TerminateNow) return;
        // Refused without a question; a session manager can only be told so while it lets us
        // interact.
        if (manager.allowsInteraction()) {
            manager.cancel();
            manager.release();
        }
    });
    connect(qApp, &QCoreApplication::aboutToQuit, &controller_, &Controller::applicationWillTerminate);
    wirePanels();
}

Application::~Application() {
    qApp->removeEventFilter(this);
    // No worker may wait for the main thread from here on, and none may outlive what it uses.
    mainThread_.beginShutdown();
    engine_.waitForWorkers();
}

void Application::wirePanels() {
    const MainMenuActions& actions = controller_.myWindow().actions();
    preferencesPanel_ = std::make_unique<PreferencesPanel>(preferences_);
    connect(actions.preferences, &QAction::triggered, preferencesPanel_.get(), &PreferencesPanel::showPanel);
    connect(preferencesPanel_.get(), &PreferencesPanel::saved, this, &Application::syncSettingsFile);
    closeOnEscape(*logWindow_);
    connect(actions.showLog, &QAction::triggered, this, [this] {
        if (!logWindow_->isVisible()) placeOver(*logWindow_, controller_.myWindow());
        logWindow_->showLog(logger_);
    });
    openPanels_ = std::make_unique<OpenPanels>(engine_, &controller_.myWindow(), options_.pathChooser);
    connect(actions.addItems, &QAction::triggered, this, [this] {
        if (ChosenPaths paths = openPanels_->chooseListItems()) controller_.acceptDrop(*paths);
    });
    connect(actions.shredFile, &QAction::triggered, this, [this] { openPanels_->openDoc(); });
    connect(actions.shredFolder, &QAction::triggered, this, [this] { openPanels_->openFolder(); });
    connect(actions.shredLink, &QAction::triggered, this, [this] { openPanels_->openAlias(); });
    discShredder_ =
        std::make_unique<DiscShredder>(&controller_.myWindow(), mainThread_, preferences_, random_);
    connect(actions.shredDisc, &QAction::triggered, this, [this] { discShredder_->shredDisc(); });
    makeScheduler();
    closeOnEscape(scheduler_->panel());
    connect(actions.schedule, &QAction::triggered, this, [this] {
        if (!scheduler_->panel().isVisible()) placeOver(scheduler_->panel(), controller_.myWindow());
        scheduler_->showPanel();
    });
}

void Application::makeScheduler() {
    schedule_ = std::make_unique<Schedule>(*defaults_, [this]() -> Status {
        auto* file = dynamic_cast<QSettingsDefaultsStore*>(defaults_.get());
        return file ? file->sync() : Status{};
    });
    // Without a settings file the schedule lives in memory and nobody else runs it; its lock
    // then lies in the runtime folder, or the temporary one.
    const std::string folder = options_.settingsPath ? parentPath(*options_.settingsPath) : "/tmp";
    scheduler_ = std::make_unique<ScheduleWrapper>(ScheduleDependencies{
        *schedule_, engine_, mainThread_, [this] { return offeredVolumes(workspace_); },
        [](const std::string& path) { return freespacePathFor(path); }, systemWallClock(),
        scheduleLockPath(processEnvironment(), folder), options_.settingsPath.value_or("")});
    connect(&mountWatcher_, &QtMountWatcher::mountsChanged, scheduler_.get(),
            &ScheduleWrapper::populateDiskMenu);
}

void Application::openFiles(const std::vector<std::string>& paths) {
    if (!paths.empty()) controller_.openFiles(paths);
    if (!launched_) return;
    // A later launch: the user looks for the window it would have opened.
    MainWindow& window = controller_.myWindow();
    window.showNormal();
    window.raise();
    window.activateWindow();
}

void Application::finishLaunching() {
    if (launched_) return;
    launched_ = true;
    // Fill files that a killed or crashed fill left behind would keep the volume full.
    const ConsoleSink console = options_.hooks.console ? options_.hooks.console : systemConsole();
    const auto volumes = offeredVolumes(workspace_);
    // A fill killed outright may have left a volume's reserve lowered: put back first.
    for (const std::string& restored : restoreLeftoverReserves(volumes)) console(restored);
    for (const LeftoverFill& leftover : removeLeftoverFills(volumes)) console(leftoverFillLine(leftover));
    controller_.applicationDidFinishLaunching();
    terminationSignals_ = std::make_unique<TerminationSignals>();
    connect(terminationSignals_.get(), &TerminationSignals::terminationRequested, this,
            [this](int signalNumber) {
                if (!controller_.requestTermination() && options_.hooks.console)
                    options_.hooks.console("Not quitting on signal " + std::to_string(signalNumber) +
                                           ": the free space of a volume is being shredded");
            });
}

bool Application::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Quit && watched == qApp) {
        // Taken here either way, so the windows are not asked to close one by one.
        controller_.requestTermination();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

int Application::exec() {
    const int status = QApplication::exec();
    controller_.applicationWillTerminate();  // done already unless the loop ended some other way
    mainThread_.beginShutdown();
    if (engine_.workersRunning() || controller_.volumeSurveyBusy()) {
        if (engine_.workersRunning() && options_.hooks.console) {
            options_.hooks.console(
                "Quitting while shredding is under way: the items in hand are left as they are");
            // An item in hand may be partly overwritten and renamed: its user must know which.
            for (const ShreddingEngine::ItemInHand& item : engine_.itemsInHand())
                options_.hooks.console(
                    (item.begun ? "In hand, may be partly shredded: " : "Not begun, left as it is: ") +
                    item.entry);
        }
        std::fflush(nullptr);
        ::_exit(status);
    }
    return status;
}

}  // namespace korvane::desktop
