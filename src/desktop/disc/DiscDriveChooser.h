// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The drive chooser of "Shred Disc...": the drives libburn found with their discs, and the
// confirmation. Window-modal on the main window; its answer arrives through `chosen`.

#include <QDialog>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "disc/DiscMedia.h"

class QDialogButtonBox;
class QPushButton;
class QTreeWidget;

namespace korvane::desktop {

class DiscDriveChooser final : public QDialog {
    Q_OBJECT

public:
    DiscDriveChooser(const std::vector<DriveEntry>& drives, QWidget* parent);

    // The address of the selected drive, if any.
    std::optional<std::string> selectedAddress() const;
    QTreeWidget* driveList() const { return list_; }
    QPushButton* eraseButton() const { return erase_; }

private:
    std::vector<DriveEntry> drives_;
    QTreeWidget* list_ = nullptr;
    QPushButton* erase_ = nullptr;
};

}  // namespace korvane::desktop
