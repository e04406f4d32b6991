// SPDX-License-Identifier: GPL-3.0-or-later
// The controller's volumes: the "FreeSpace" menu and the pop-up, the free-space jobs they
// start, and the free-space notification that guards quitting.

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>

#include "desktop/app/Controller.h"
#include "desktop/app/MainWindow.h"
#include "platform/Paths.h"
#include "volumes/BackupExclusion.h"

namespace korvane::desktop {

QString volumeLabel(const OfferedVolume& volume) {
    // Two volumes may carry one name ("Backup" on two disks): the mount point tells them apart.
    const QString title = QString::fromStdString(volume.title);
    const QString mountPoint = QString::fromStdString(volume.volume.mountPoint);
    if (mountPoint.isEmpty() || mountPoint == title) return title;
    return QStringLiteral("%1 (%2)").arg(title, mountPoint);
}

void Controller::populateFreespaceMenu() {
    // Measured away from this thread; the menu and the pop-up follow when the lists are ready.
    volumeSurvey_->request();
}

void Controller::refreshVolumesHere() {
    const std::uint64_t generation = ++volumeGeneration_;
    std::vector<OfferedVolume> volumes =
        hooks_.measureVolumes ? hooks_.measureVolumes() : offeredVolumes(workspace_);
    for (const OfferedVolume& v : volumes) {
        if (v.freespacePath == v.volume.mountPoint)
            excludePathFromBackup(appendPath(v.volume.mountPoint, "Korvane X Freespace"));
    }
    {
        // Two measurements may overlap (the survey's and a worker's): the later one's lists win.
        std::lock_guard lock(publishMutex_);
        if (generation <= publishedGeneration_) return;
        publishedGeneration_ = generation;
        // The engine's lookups see the new lists whole from here on.
        volumes_.publish(std::move(volumes));
    }
    QMetaObject::invokeMethod(this, &Controller::showPublishedVolumes, Qt::QueuedConnection);
}

void Controller::showPublishedVolumes() {
    // The menu and the pop-up are built from the very lists the engine looks up, so row i of
    // each is entry i of the engine's.
    shownVolumes_ = volumes_.snapshot();
    rebuildVolumeControls(*shownVolumes_);
}

void Controller::rebuildVolumeControls(const std::vector<OfferedVolume>& volumes) {
    QMenu* menu = myWindow_->mFreeSpaceMenu();
    const QList<QAction*> old = menu->actions();
    for (auto it = old.rbegin(); it != old.rend(); ++it) {
        menu->removeAction(*it);
        // Not at once: this may run while one of these items is delivering its own trigger.
        (*it)->deleteLater();
    }
    QComboBox* popup = myWindow_->mFreespacePopup();
    // The rebuild is no choice of the user's: the pop-up is filled with its signals held.
    const QSignalBlocker quiet(popup);
    popup->clear();

    for (std::size_t i = 0; i < volumes.size(); ++i) {
        const QString title = volumeLabel(volumes[i]);
        auto* item = new QAction(title, menu);
        // An item knows its row, not just its title: two volumes may carry one name, and each
        // item must shred its own.
        connect(item, &QAction::triggered, this, [this, i] { diskMenuItem(i); });
        menu->addAction(item);
        // A combo box keeps items of equal text apart by their position.
        popup->addItem(title);
        popup->setItemData(popup->count() - 1, QString::fromStdString(volumes[i].freespacePath),
                           Qt::ToolTipRole);
    }
    const bool any = !volumes.empty();
    menu->setEnabled(any);
    popup->setEnabled(any);
    // The user's volume stays chosen, wherever its row is now. A volume that went, or none
    // chosen yet, leaves nothing selected: a mount-table change must never turn a press of
    // "Shred Free Space" towards a volume the user did not pick.
    int chosenRow = -1;
    for (std::size_t i = 0; chosenFreespacePath_ && i < volumes.size(); ++i)
        if (volumes[i].freespacePath == *chosenFreespacePath_) chosenRow = static_cast<int>(i);
    if (chosenRow < 0) chosenFreespacePath_.reset();
    popup->setCurrentIndex(chosenRow);
    myWindow_->freespacePopupButton()->setEnabled(chosenRow >= 0);
}

void Controller::freespacePopupChosen(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= shownVolumes_->size()) {
        chosenFreespacePath_.reset();
    } else {
        chosenFreespacePath_ = (*shownVolumes_)[static_cast<std::size_t>(row)].freespacePath;
    }
    myWindow_->freespacePopupButton()->setEnabled(chosenFreespacePath_.has_value());
}

void Controller::diskMenuItem(std::size_t index) {
    if (index >= shownVolumes_->size()) return;
    HandleThread({(*shownVolumes_)[index].freespacePath});
}

void Controller::diskPopupItem() {
    const int index = myWindow_->mFreespacePopup()->currentIndex();
    if (index < 0 || static_cast<std::size_t>(index) >= shownVolumes_->size()) return;
    const std::string& path = (*shownVolumes_)[static_cast<std::size_t>(index)].freespacePath;
    if (path != chosenFreespacePath_) return;  // the row shown is not the one the user chose
    HandleThread({path});
}

void Controller::dovrelKorvaneFreespaceNotification(const Notification& note) {
    mFreespaceShreddingInProgress = note.object.has_value();
}

}  // namespace korvane::desktop
