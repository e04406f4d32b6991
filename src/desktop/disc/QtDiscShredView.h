// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The disc shredder's windows: the drive chooser, one window-modal progress dialog on the main
// window for the steps (with libburn's words when a step fails), and the reasons the flow
// stopped before its first step.

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QProgressDialog>

#include "desktop/disc/DiscDriveChooser.h"
#include "disc/DiscShredView.h"

namespace korvane::desktop {

class QtDiscShredView final : public QObject, public DiscShredView {
    Q_OBJECT

public:
    explicit QtDiscShredView(QWidget* mainWindow);
    ~QtDiscShredView() override;

    void chooseDrive(const std::vector<DriveEntry>& drives,
                     std::function<void(std::optional<std::string>)> chosen) override;
    void stepStarted(DiscStep step) override;
    void stepProgress(DiscStep step, double fraction) override;
    void stepEnded(DiscStep step, const StepOutcome& outcome, std::function<void()> closed) override;
    void report(const std::string& message) override;
    void flowEnded(DiscFlowEnd end) override;

    // What is shown now, for tests and the screenshot.
    DiscDriveChooser* chooser() const { return chooser_; }
    QProgressDialog* progress() const { return progress_; }
    QMessageBox* message() const { return message_; }

signals:
    void ended();

private:
    QMessageBox* showMessage(const QString& text, const QString& details);

    QWidget* mainWindow_;
    QPointer<DiscDriveChooser> chooser_;
    QPointer<QProgressDialog> progress_;
    QPointer<QMessageBox> message_;
};

}  // namespace korvane::desktop
