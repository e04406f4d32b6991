// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The composition root: every object of the running application, made and wired in the order
// the program's start-up needs them, and torn down safely. It holds them for the life of the
// process; main() makes one and runs it.
//
// Ending while work is under way. A file run cannot be stopped part-way and a free-space fill
// that the user chose to quit during is left as it is, so quitting never waits for a worker.
// By the time the main loop ends, the settings are on disk and the log is closed
// (Controller::applicationWillTerminate). Then:
//   - with no worker running, everything is destroyed in reverse order of making;
//   - with workers running, exec() ends the process on the spot, without destroying the objects
//     those workers still use, as the end of a process ends its threads: their items stay
//     where they are, partly overwritten and renamed, which the log's last line records.
// The destructor, used by tests and by exec() when nothing runs, first stops main-thread
// hand-offs (a waiting worker gets "no" at once and goes on without the main thread) and then
// waits for the workers, before any object they use goes.

#include <QObject>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/app/Controller.h"
#include "desktop/disc/DiscShredder.h"
#include "desktop/engine/OpenPanels.h"
#include "desktop/engine/ProgressView.h"
#include "desktop/log/LogWindow.h"
#include "desktop/platform/QtAlertPresenter.h"
#include "desktop/platform/QtMainThread.h"
#include "desktop/platform/QtMountWatcher.h"
#include "desktop/schedule/ScheduleWrapper.h"
#include "desktop/settings/PreferencesPanel.h"
#include "log/ActivityLog.h"
#include "platform/DefaultsStore.h"
#include "platform/NotificationCenter.h"
#include "platform/ProcessRandom.h"
#include "run/ShreddingEngine.h"
#include "schedule/ScheduleRecord.h"
#include "settings-store/QSettingsDefaultsStore.h"
#include "settings/Preferences.h"
#include "volumes/OfferedVolumes.h"
#include "volumes/SystemRoots.h"
#include "volumes/SystemWorkspace.h"

namespace korvane::desktop {

class TerminationSignals;

struct ApplicationOptions {
    std::optional<std::string> settingsPath;  // nothing: the settings are kept in memory only
    std::string logFilePath;                  // "": no log file is read or written
    SystemRoots roots;                        // the machine's trees (mount table, /sys, /dev)
    bool sandboxed = false;
    ControllerHooks hooks;    // exit, URL opening, power buses, console; syncDefaults is set here
    PathChooser pathChooser;  // answers the open panels instead of showing them (tests); empty: shown

    // This process's: the user's settings file and log, the machine's roots, Qt's exit and URL
    // opening, the standard buses, whether it runs in Flatpak or Snap.
    static ApplicationOptions fromEnvironment();
};

class Application final : public QObject {
    Q_OBJECT

public:
    // Made on the main thread after the QApplication. Nothing shows until finishLaunching().
    explicit Application(ApplicationOptions options);
    ~Application() override;
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Paths opened on the application's icon (at launch or by a later launch).
    void openFiles(const std::vector<std::string>& paths);
    // The controller's start-up steps: window, volume menu, observers; then mount watching and
    // the system's termination requests.
    void finishLaunching();
    // Runs the main loop; see the header comment for how it ends.
    int exec();

    Controller& controller() { return controller_; }
    ShreddingEngine& engine() { return engine_; }
    Preferences& preferences() { return preferences_; }
    DefaultsStore& defaults() { return *defaults_; }
    NotificationCenter& notifications() { return notifications_; }
    ProgressView& progress() { return progress_; }
    VolumeLists& volumes() { return volumes_; }
    ActivityLog& logger() { return logger_; }
    LogWindow& logWindow() { return *logWindow_; }
    PreferencesPanel& preferencesPanel() { return *preferencesPanel_; }
    ScheduleWrapper& scheduler() { return *scheduler_; }

protected:
    // QCoreApplication::quit() and the platform's own quit requests arrive as a Quit event.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static std::unique_ptr<DefaultsStore> makeStore(const std::optional<std::string>& path);
    ControllerHooks hooksWithSync(ControllerHooks hooks);
    // Writes the settings store's file out now (a store in memory has none).
    void syncSettingsFile();
    void wirePanels();
    void makeScheduler();

    ApplicationOptions options_;
    std::unique_ptr<DefaultsStore> defaults_;
    Preferences preferences_;
    ProcessRandom random_;
    QtMainThread mainThread_;
    NotificationCenter notifications_;
    ProgressView progress_;
    QtAlertPresenter alerts_;
    VolumeLists volumes_;
    SystemWorkspace workspace_;
    ShreddingEngine engine_;
    std::unique_ptr<LogWindow> logWindow_;  // the logger's view: made before it
    ActivityLog logger_;
    Controller controller_;
    QtMountWatcher mountWatcher_;
    std::unique_ptr<PreferencesPanel> preferencesPanel_;
    std::unique_ptr<OpenPanels> openPanels_;
    std::unique_ptr<DiscShredder> discShredder_;
    std::unique_ptr<Schedule> schedule_;
    std::unique_ptr<ScheduleWrapper> scheduler_;
    std::unique_ptr<TerminationSignals> terminationSignals_;
    bool launched_ = false;
};

}  // namespace korvane::desktop
