// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/disc/DiscDriveChooser.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace korvane::desktop {

// The constructor keeps its own copy of the drive entries and builds one list row per drive. It
// wires the buttons and the selection before it picks any row, so that picking a row can already
// enable Erase.
DiscDriveChooser::DiscDriveChooser(const std::vector<DriveEntry>& drives, QWidget* parent)
    : QDialog(parent), drives_(drives) {
    setWindowTitle(tr("Shred Disc"));
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(
        tr("Everything on the disc in the chosen drive is destroyed: the disc is erased, overwritten whole "
           "with the overwrite pattern of the preferences, erased again and ejected. This cannot be undone. "
           "Only rewritable discs (CD-RW, DVD-RW, DVD+RW, DVD-RAM, BD-RE) can be shredded."),
        this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    list_ = new QTreeWidget(this);
    list_->setHeaderLabels({tr("Drive"), tr("Disc")});
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Each row keeps its drive's address under Qt::UserRole in column 0. selectedAddress reads the
    // address back from there, so the title shown in the row plays no part in the answer.
    for (const DriveEntry& d : drives_) {
        // mediaText is called only for a disc that could be examined. When mediaKnown is false,
        // the Disc column explains why the disc is unknown.
        const QString media = d.mediaKnown ? QString::fromStdString(mediaText(d.media))
                                           : tr("not known: the drive is in use or may not be opened");
        auto* item = new QTreeWidgetItem(list_, {QString::fromStdString(driveTitle(d)), media});
        item->setData(0, Qt::UserRole, QString::fromStdString(d.address));
    }
    list_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    layout->addWidget(list_);

    // With no drives, the empty list is hidden and a label named "noDrive" takes its place. Erase
    // then stays disabled, since no row can ever be selected.
    if (drives_.empty()) {
        list_->hide();
        auto* none = new QLabel(tr("No disc drive was found. Connect a drive, or check that you may use it "
                                   "(on Debian, drives belong to the group \"cdrom\")."),
                                this);
        none->setObjectName(QStringLiteral("noDrive"));
        none->setWordWrap(true);
        layout->addWidget(none);
    }

    auto* buttons = new QDialogButtonBox(this);
    erase_ = buttons->addButton(tr("Erase"), QDialogButtonBox::AcceptRole);
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setDefault(true);  // the destructive answer is never the one Enter gives
    // Erase starts disabled. The lambda connected below enables it only while the selection is
    // non-empty, and single selection allows at most one row.
    erase_->setEnabled(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list_, &QTreeWidget::itemSelectionChanged, this,
            [this] { erase_->setEnabled(!list_->selectedItems().isEmpty()); });
    layout->addWidget(buttons);
    // A lone drive is selected up front. setCurrentItem in single-selection mode also selects the
    // row, which emits itemSelectionChanged through the connection made above and so enables
    // Erase.
    if (drives_.size() == 1) list_->setCurrentItem(list_->topLevelItem(0));
    // The dialog is 280 high when it shows a list and 180 when it shows only the message label.
    resize(560, drives_.empty() ? 180 : 280);
}

// Returns nothing when no row is selected. Otherwise it returns the stored address of the first
// selected row, which in single-selection mode is the only one.
std::optional<std::string> DiscDriveChooser::selectedAddress() const {
    const auto selected = list_->selectedItems();
    if (selected.isEmpty()) return std::nullopt;
    return selected.front()->data(0, Qt::UserRole).toString().toStdString();
}

}  // namespace korvane::desktop
