// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/disc/QtDiscShredView.h"

#include <QMessageBox>
#include <QProgressDialog>

#include "desktop/disc/DiscDriveChooser.h"

namespace korvane::desktop {

QtDiscShredView::QtDiscShredView(QWidget* mainWindow) : mainWindow_(mainWindow) {}

// The members are QPointers, so a dialog already deleted through deleteLater or WA_DeleteOnClose
// reads null here, and deleting null does nothing.
QtDiscShredView::~QtDiscShredView() {
    delete chooser_;
    delete progress_;
    delete message_;
}

void QtDiscShredView::chooseDrive(const std::vector<DriveEntry>& drives,
                                  std::function<void(std::optional<std::string>)> chosen) {
    // Any earlier chooser is deleted before a new one is made, so this view keeps at most one.
    delete chooser_;
    chooser_ = new DiscDriveChooser(drives, mainWindow_);
    chooser_->setWindowModality(Qt::WindowModal);
    DiscDriveChooser* dialog = chooser_;
    // The slot captures the dialog itself rather than chooser_. It reads the address before hiding
    // the dialog and scheduling its deletion. Any result other than Accepted, such as Cancel or
    // closing the window, reaches chosen as nothing.
    connect(dialog, &QDialog::finished, this, [dialog, chosen = std::move(chosen)](int result) {
        const auto address = result == QDialog::Accepted ? dialog->selectedAddress() : std::nullopt;
        dialog->hide();
        dialog->deleteLater();
        chosen(address);
    });
    // open shows the dialog window-modal and returns at once. The answer arrives later, through
    // the finished signal.
    dialog->open();
}

void QtDiscShredView::stepStarted(DiscStep step) {
    // One progress dialog is made on the first step and reused for every later step and flow.
    if (!progress_) {
        progress_ = new QProgressDialog(mainWindow_);
        progress_->setWindowTitle(tr("Shred Disc"));
        progress_->setWindowModality(Qt::WindowModal);
        progress_->setCancelButton(nullptr);  // neither an erase nor a burn can be stopped half-way
        progress_->setAutoClose(false);
        progress_->setAutoReset(false);
        progress_->setMinimumDuration(0);
        progress_->setMinimumWidth(420);
    }
    progress_->setLabelText(QString::fromStdString(stepTitle(step)) + QStringLiteral("…"));
    progress_->setRange(0, 0);  // busy until the drive reports how far it is
    progress_->show();
}

void QtDiscShredView::stepProgress(DiscStep, double fraction) {
    if (!progress_) return;
    // Each report switches the dialog from busy to a scale of 1000. For example, a fraction of
    // 0.4567 gives 456. A report before any step has begun is ignored.
    progress_->setRange(0, 1000);
    progress_->setValue(static_cast<int>(fraction * 1000.0));
}

void QtDiscShredView::stepEnded(DiscStep step, const StepOutcome& outcome, std::function<void()> closed) {
    // A step that succeeded calls closed at once. A failed step calls closed only after the user
    // dismisses the message box.
    if (!outcome.failed) {
        closed();
        return;
    }
    QMessageBox* box = showMessage(tr("%1 failed.").arg(QString::fromStdString(stepTitle(step))),
                                   QString::fromStdString(outcome.message));
    connect(box, &QDialog::finished, this, [closed = std::move(closed)](int) { closed(); });
}

void QtDiscShredView::report(const std::string& message) { showMessage(QString::fromStdString(message), {}); }

void QtDiscShredView::flowEnded(DiscFlowEnd) {
    // The progress dialog is only hidden, so the next flow's first step shows it again.
    if (progress_) progress_->hide();
    emit ended();
}

QMessageBox* QtDiscShredView::showMessage(const QString& text, const QString& details) {
    // Only one message is shown at a time, and a newer one replaces the older. WA_DeleteOnClose
    // makes a dismissed box delete itself, and message_ then reads null.
    delete message_;
    auto* box = new QMessageBox(QMessageBox::Warning, tr("Shred Disc"), text, QMessageBox::Ok, mainWindow_);
    if (!details.isEmpty()) box->setInformativeText(details);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    message_ = box;
    return box;
}

}  // namespace korvane::desktop
