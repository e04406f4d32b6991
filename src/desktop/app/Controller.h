// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The application's controller: the owner of the main window and its list of items, the
// volume menu and pop-up, the guard on quitting while a volume's free space is being filled,
// and the last work before the process ends. Everything but the free-space notification's
// handler runs on the main thread.
//
// Its operations keep the names of the commands and events they answer (shredListItems is
// the Shred List button, applicationWillTerminate the last step of a quit), so the window,
// the menus and the composition root can connect to them by role.

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "desktop/app/VolumeSurvey.h"
#include "desktop/platform/IdleSleepInhibitor.h"
#include "platform/DefaultsStore.h"
#include "platform/NotificationCenter.h"
#include "platform/SystemConsole.h"
#include "run/ShreddingEngine.h"
#include "volumes/OfferedVolumes.h"
#include "volumes/SystemWorkspace.h"

class QUrl;

namespace korvane::desktop {

class DroppedItemsModel;
class MainWindow;
class ProgressView;

// The title and the message of the quit question.
inline constexpr const char* kQuitSheetTitle = "Freespace Shredding In Progress";
inline constexpr const char* kQuitSheetMessage =
    "Disk freespace shredding is in progress.  If you quit now the process will be incomplete and some "
    "free space will not be available for you to use.  To recover the free space, you will need to "
    "restart Korvane at another time and complete the freespace shredding process.\n\nAlternatively, if "
    "you want to recover the free space now, you can say No to this message, Cancel freespace shredding, "
    "and then quit Korvane.\n\nDo you really want to quit?";
// A volume as the menus name it: its name and, where that is not its mount point, the mount point.
QString volumeLabel(const OfferedVolume& volume);

// The question before quitting during a run of items: quitting leaves the items in hand partly
// shredded (overwritten, renamed, in their holding folder), so it is asked as for a fill.
inline constexpr const char* kQuitRunTitle = "Shredding In Progress";
QString quitRunMessage(const std::vector<std::string>& items, const std::vector<std::string>& begun);
// Posted at every termination, whether or not anything was being shredded.
inline constexpr const char* kQuitInterruptedLine = "File->Quit interrupted shredding";

// How the controller reaches the world outside the windows; tests hand in their own.
struct ControllerHooks {
    // Ends the main loop with a status (production: QCoreApplication::exit).
    std::function<void(int)> exitApplication;
    // Opens a URL in the user's mail program or browser (production: QDesktopServices::openUrl).
    std::function<bool(const QUrl&)> openUrl;
    // Writes the stored defaults to the disk now (the settings file), after saveDefaults.
    std::function<void()> syncDefaults;
    // Where a worker asks for the idle-sleep assertion (production: the standard buses).
    std::function<PowerAssertionBuses()> powerBuses;
    ConsoleSink console = systemConsole();
    // Measures the offered volumes (tests); empty: the workspace's, as listed.
    std::function<std::vector<OfferedVolume>()> measureVolumes;
};

struct ControllerDependencies {
    ShreddingEngine& fileAccessInstance;
    Preferences& preferencesInstance;
    DefaultsStore& defaults;  // where the window frame is kept
    NotificationCenter& notifications;
    VolumeLists& volumes;
    SystemWorkspace& workspace;
    ProgressView& progress;
    ControllerHooks hooks;
};

class Controller final : public QObject {
    Q_OBJECT

public:
    enum class TerminateReply { TerminateNow, TerminateCancel };

    // Makes the empty list and the main window (hidden until start-up).
    explicit Controller(ControllerDependencies deps, QObject* parent = nullptr);
    ~Controller() override;

    MainWindow& myWindow() const { return *myWindow_; }
    DroppedItemsModel& droppedItems() const { return *mDroppedItems_; }

    // --- start-up and the list ---
    void applicationDidFinishLaunching();
    // Paths opened on the application's icon (given at launch, or by a second launch): each is
    // written to the console, added to the list; nothing is shredded.
    void openFiles(const std::vector<std::string>& paths);
    // A drop of file names on the table.
    void acceptDrop(const std::vector<std::string>& paths);
    void shredListItems();
    void clearList();
    // Starts a worker that holds the idle-sleep assertion while the engine works through list.
    void HandleThread(std::vector<std::string> list);
    // A run the controller started has ended: the window says what became of it, and so does a
    // desktop notification when the window is not the active one.
    void runEnded(const RunReport& report, double seconds);

    // --- volumes ---
    // Rebuilds the volume lists, then the "FreeSpace" menu and the pop-up from them. The volumes
    // are measured on a thread of their own; the controls follow once the lists are ready.
    void populateFreespaceMenu();
    // Measures and publishes the volume lists on the calling thread (a worker whose lookup
    // missed), then has the main thread rebuild the controls.
    void refreshVolumesHere();
    // The volumes are being measured (tests wait for this to end; so does a quick exit).
    bool volumeSurveyBusy() const { return volumeSurvey_->busy(); }
    void diskMenuItem(std::size_t index);
    void diskPopupItem();
    // The user picked a row of the pop-up (-1: none); remembered by its free-space path.
    void freespacePopupChosen(int row);
    void dovrelKorvaneFreespaceNotification(const Notification& note);
    bool freespaceShreddingInProgress() const { return mFreespaceShreddingInProgress.load(); }

    // --- quitting ---
    TerminateReply applicationShouldTerminate() const;
    // A termination request from anywhere but the Quit command: granted at once, or refused
    // without a question while a volume's free space is being filled. True when granted.
    bool requestTermination();
    void reallyQuit();
    void handleSheet(Answer answer);
    // Saves the window frame and the settings the windows changed, posts the quit line and
    // closes the log. Runs once, however the application ends.
    void applicationWillTerminate();
    // The quit question while it is shown, else null.
    QMessageBox* quitSheet() const { return sheet_; }

    // --- the maker ---
    void emailSupport();
    void webFAQ();
    void webDownloads();
    bool appIsSandboxed() const { return engine_.appIsSandboxed(); }

private:
    // Keeps the window's frame in the defaults when it differs from what they hold.
    void saveWindowFrame();
    void updateListButtons();
    void addPaths(const std::vector<std::string>& paths);
    // Hands `list` to a worker and takes it off the window's list.
    void startShredding(std::vector<std::string> list);
    void rebuildVolumeControls(const std::vector<OfferedVolume>& volumes);
    void showPublishedVolumes();

    ShreddingEngine& engine_;
    Preferences& preferences_;
    DefaultsStore& defaults_;
    NotificationCenter& notifications_;
    VolumeLists& volumes_;
    SystemWorkspace& workspace_;
    ControllerHooks hooks_;

    DroppedItemsModel* mDroppedItems_ = nullptr;  // a child of this object
    std::unique_ptr<MainWindow> myWindow_;
    // The volumes as the menu and the pop-up show them, row for row (mVolumePaths, mVolumeTitle).
    std::shared_ptr<const std::vector<OfferedVolume>> shownVolumes_;
    // The volume the user chose in the pop-up, kept across rebuilds; none until one is chosen.
    std::optional<std::string> chosenFreespacePath_;
    // Written on the worker that posts the free-space notification, read on the main thread.
    std::atomic<bool> mFreespaceShreddingInProgress{false};
    QString savedFrame_;                // the frame as the defaults hold it
    QTimer* frameSaveTimer_ = nullptr;  // a child; waits for a drag or resize to settle
    QPointer<QMessageBox> sheet_;
    // The question about names a file manager may have changed, while it is shown.
    QPointer<QMessageBox> uncertainNamesSheet_;
    bool sheetPending_ = false;
    bool terminated_ = false;
    ObserverRegistration freespaceObserver_;
    std::atomic<std::uint64_t> volumeGeneration_{0};
    std::mutex publishMutex_;
    std::uint64_t publishedGeneration_ = 0;
    std::unique_ptr<VolumeSurvey> volumeSurvey_;  // last: its thread uses the members above
};

}  // namespace korvane::desktop
