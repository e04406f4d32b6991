// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/app/Controller.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QMetaObject>
#include <QPushButton>
#include <QUrl>
#include <algorithm>
#include <chrono>

#include "desktop/app/AppConfig.h"
#include "desktop/app/DroppedItemsModel.h"
#include "desktop/app/ItemListView.h"
#include "desktop/app/MainWindow.h"
#include "desktop/app/ReplacedCharacters.h"
#include "desktop/app/RunSummary.h"
#include "desktop/engine/ProgressView.h"
#include "desktop/platform/DesktopNotifier.h"
#include "desktop/platform/QtAlertPresenter.h"

namespace korvane::desktop {

Controller::Controller(ControllerDependencies deps, QObject* parent)
    : QObject(parent),
      engine_(deps.fileAccessInstance),
      preferences_(deps.preferencesInstance),
      defaults_(deps.defaults),
      notifications_(deps.notifications),
      volumes_(deps.volumes),
      workspace_(deps.workspace),
      hooks_(std::move(deps.hooks)),
      mDroppedItems_(new DroppedItemsModel(this)),
      myWindow_(std::make_unique<MainWindow>(*mDroppedItems_, deps.progress)),
      shownVolumes_(std::make_shared<const std::vector<OfferedVolume>>()),
      volumeSurvey_(std::make_unique<VolumeSurvey>([this] { refreshVolumesHere(); })) {
    MainWindow& w = *myWindow_;
    connect(w.droppedItemsTableView(), &ItemListView::pathsDropped, this, &Controller::acceptDrop);
    connect(w.droppedItemsTableView(), &ItemListView::removeRequested, this,
            [this](const std::vector<int>& rows) {
                mDroppedItems_->removeRowsAt(rows);
                updateListButtons();
            });
    connect(w.droppedItemsTableView(), &ItemListView::showInFolderRequested, this, [this](int row) {
        const std::string path = mDroppedItems_->pathAt(row);
        if (path.empty() || !hooks_.openUrl) return;
        hooks_.openUrl(QUrl::fromLocalFile(QFileInfo(QString::fromStdString(path)).absolutePath()));
    });
    connect(w.shredListButton(), &QPushButton::clicked, this, &Controller::shredListItems);
    connect(w.clearListButton(), &QPushButton::clicked, this, &Controller::clearList);
    connect(w.actions().shredList, &QAction::triggered, this, &Controller::shredListItems);
    connect(w.actions().clearList, &QAction::triggered, this, &Controller::clearList);
    connect(w.freespacePopupButton(), &QPushButton::clicked, this, &Controller::diskPopupItem);
    connect(w.mFreespacePopup(), &QComboBox::currentIndexChanged, this, &Controller::freespacePopupChosen);
    connect(w.actions().quit, &QAction::triggered, this, &Controller::reallyQuit);
    connect(&w, &MainWindow::closeRequested, this, &Controller::reallyQuit);
    connect(w.actions().emailSupport, &QAction::triggered, this, &Controller::emailSupport);
    connect(w.actions().faq, &QAction::triggered, this, &Controller::webFAQ);
    connect(w.actions().downloads, &QAction::triggered, this, &Controller::webDownloads);
    // A frame is saved once the user has let go of it, not at every step of a drag, and not
    // only at an orderly quit.
    frameSaveTimer_ = new QTimer(this);
    frameSaveTimer_->setSingleShot(true);
    frameSaveTimer_->setInterval(1000);
    connect(frameSaveTimer_, &QTimer::timeout, this, [this] {
        saveWindowFrame();
        if (hooks_.syncDefaults) hooks_.syncDefaults();
    });
    connect(&w, &MainWindow::frameChanged, frameSaveTimer_, qOverload<>(&QTimer::start));
    connect(&deps.progress, &ProgressView::yesToAllClicked, this,
            [this](bool checked) { engine_.toggleYesToAll(checked); });
    connect(&deps.progress, &ProgressView::cancelFreespaceClicked, this,
            [this] { engine_.mCancelFreespace(); });
    updateListButtons();
}

Controller::~Controller() = default;

void Controller::applicationDidFinishLaunching() {
    // Makes sure the shared settings exist; the value itself is not wanted here.
    (void)preferences_.objectForKey("ConfirmFolders");

    MainWindow& w = *myWindow_;
    if (auto frame = defaults_.objectForKey(kMainWindowFrameKey);
        frame && std::holds_alternative<std::string>(*frame)) {
        savedFrame_ = QString::fromStdString(std::get<std::string>(*frame));
        w.restoreFrame(savedFrame_);
    }
    w.show();
    w.centreOnScreen();
    w.raise();
    w.activateWindow();

    if (!mDroppedItems_->isEmpty()) w.shredListButton()->setFocus();

    populateFreespaceMenu();
    // Mount changes come from the composition root's watcher, which calls populateFreespaceMenu.
    updateListButtons();

    mFreespaceShreddingInProgress = false;
    freespaceObserver_ = ObserverRegistration(
        notifications_, notifications_.addObserver(kFreespaceNotification, [this](const Notification& note) {
            dovrelKorvaneFreespaceNotification(note);
        }));
    // The table takes drops of file names from the moment it exists (ItemListView).
}

void Controller::openFiles(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) hooks_.console(path);
    addPaths(paths);
}

void Controller::acceptDrop(const std::vector<std::string>& paths) { addPaths(paths); }

void Controller::addPaths(const std::vector<std::string>& paths) {
    const std::vector<std::string> missing = mDroppedItems_->addPaths(paths);
    updateListButtons();
    // Nothing to shred there: the user may have mistyped, or the item went since it was chosen.
    QString note;
    if (missing.size() == 1)
        note = tr("Not added, as nothing is there: %1").arg(QString::fromStdString(missing.front()));
    else if (missing.size() > 1)
        note = tr("%1 items not added, as nothing is there (the first: %2)")
                   .arg(missing.size())
                   .arg(QString::fromStdString(missing.front()));
    // A file manager that could not read a name hands over another one; say why it may differ.
    const bool missingReplaced = std::any_of(
        missing.begin(), missing.end(), [](const std::string& p) { return holdsReplacementCharacter(p); });
    const bool listedReplaced = std::any_of(paths.begin(), paths.end(), [&](const std::string& p) {
        return holdsReplacementCharacter(p) && std::find(missing.begin(), missing.end(), p) == missing.end();
    });
    if (missingReplaced)
        note +=
            tr(" (a file manager may have put \"\uFFFD\" in place of characters it could not read; "
               "korvane shred in a terminal takes any name)");
    else if (listedReplaced)
        note = tr("A file manager may have changed the marked names: check them before you shred");
    myWindow_->showNote(note);
}

void Controller::shredListItems() {
    if (mDroppedItems_->isEmpty() || uncertainNamesSheet_) return;
    // The worker gets its own copy, so the list may be refilled at once.
    std::vector<std::string> list = mDroppedItems_->items();
    const std::vector<UncertainName> uncertain = mDroppedItems_->uncertainNames();
    if (uncertain.empty()) {
        startShredding(std::move(list));
        return;
    }
    // Asked here and always, whatever the settings confirm: the engine's own questions name
    // the listed path, which looks the same as the one the user selected.
    const AlertTexts question{kUncertainNamesTitle,
                              uncertainNamesMessage(uncertain),
                              {{kUncertainNamesKeep, Answer::No}, {kUncertainNamesShred, Answer::Yes}}};
    uncertainNamesSheet_ =
        QtAlertPresenter::openSheet(myWindow_.get(), question, [this, list](Answer answer) mutable {
            uncertainNamesSheet_ = nullptr;
            if (answer == Answer::Yes) startShredding(std::move(list));
        });
}

void Controller::startShredding(std::vector<std::string> list) {
    HandleThread(list);
    // What arrived while the question was open stays listed: nobody was asked about it.
    mDroppedItems_->removePaths(list);
    updateListButtons();
}

void Controller::clearList() {
    mDroppedItems_->clear();
    updateListButtons();
}

void Controller::HandleThread(std::vector<std::string> list) {
    // The last run's line would read as this one's.
    myWindow_->showRunSummary({}, {});
    ShreddingEngine& engine = engine_;
    std::function<PowerAssertionBuses()> buses = hooks_.powerBuses;
    ConsoleSink console = hooks_.console;
    engine_.startWorker([this, &engine, list = std::move(list), buses = std::move(buses), console]() mutable {
        const auto start = std::chrono::steady_clock::now();
        RunReport report;
        {
            // A refused assertion does not stop the job; the refusal has gone to the console.
            const auto assertion = IdleSleepInhibitor::initWithType(
                IdleSleepInhibitor::kPreventUserIdleSystemSleep, "Korvane Thread", nullptr,
                buses ? buses() : PowerAssertionBuses::standard(), console);
            report = engine.shredDroppedFile(list);
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The controller outlives every worker (the application waits for them, or the process
        // ends with them), and an event for it is dropped if it goes first.
        QMetaObject::invokeMethod(
            this, [this, report = std::move(report), seconds] { runEnded(report, seconds); },
            Qt::QueuedConnection);
    });
}

void Controller::runEnded(const RunReport& report, double seconds) {
    if (report.entries.empty()) return;
    const RunSummary summary = summarizeRun(report, seconds);
    myWindow_->showRunSummary(summary.text, summary.details);
    // An item the user answered No for was kept on purpose: it stays listed for another time.
    std::vector<std::string> declined;
    for (const EntryReport& entry : report.entries)
        if (entry.result == EntryResult::Declined && !entry.volume) declined.push_back(entry.entry);
    if (!declined.empty()) {
        mDroppedItems_->addPaths(declined);
        updateListButtons();
    }
    // Someone who turned to another window hears of it there.
    if (!myWindow_->isActiveWindow() && hooks_.powerBuses)
        DesktopNotifier(hooks_.powerBuses().session).notify(QStringLiteral("Korvane X"), summary.text);
}

void Controller::updateListButtons() {
    const bool any = !mDroppedItems_->isEmpty();
    MainWindow& w = *myWindow_;
    w.shredListButton()->setEnabled(any);
    w.clearListButton()->setEnabled(any);
    w.actions().shredList->setEnabled(any);
    w.actions().clearList->setEnabled(any);
    w.showItemCount(mDroppedItems_->rowCount());
}

}  // namespace korvane::desktop
