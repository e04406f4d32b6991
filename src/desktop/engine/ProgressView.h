// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window's progress area: the label naming what is being worked on, the bar, the
// percentage and the run's total and done bytes, with the two controls the engine drives while
// it works: the yes-to-all check box and the free-space cancel button. It is the engine's
// display: the engine computes the bar and the percentage; the sizes are shown in readable
// units (exact bytes in their tool tips), with the speed and, where the total lies ahead, the
// time left.
//
// Progress records from workers go into a mailbox under a lock, and the main thread draws the
// newest at its own pace: a worker never waits for the event loop, let alone for drawing.
// Everything else is called on the main thread only.

#include <QElapsedTimer>
#include <QWidget>
#include <mutex>
#include <optional>

#include "desktop/engine/ProgressTexts.h"
#include "run/EnginePorts.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace korvane::desktop {

class ProgressView final : public QWidget, public EngineDisplay {
    Q_OBJECT

public:
    explicit ProgressView(QWidget* parent = nullptr);

    // EngineDisplay
    void setFields(const DisplayFields& fields) override;
    void setActivity(const Activity& activity) override;
    void setYesToAll(bool checked) override;
    void setCancelFreespaceEnabled(bool enabled) override;
    // Any thread.
    void takeProgress(const DisplayFields& fields, MainThread& mainThread) override;

    // The controls, for the window's wiring and for tests that look or press like a person.
    QLabel* label() const { return label_; }
    QString labelText() const { return labelText_; }  // whole, before eliding
    QProgressBar* bar() const { return bar_; }
    QLabel* percent() const { return percent_; }
    QLabel* total() const { return total_; }
    QLabel* done() const { return done_; }
    QLabel* rate() const { return rate_; }  // speed and time left
    QCheckBox* yesToAll() const { return yesToAll_; }
    QPushButton* cancelFreespaceButton() const { return cancel_; }

signals:
    // The user's own clicks only: a state set by the engine is not sent back.
    void yesToAllClicked(bool checked);
    void cancelFreespaceClicked();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showFields(const DisplayFields& fields);
    void drainMailbox();
    void showElidedLabel();

    std::mutex mailboxMutex_;
    std::optional<DisplayFields> mailbox_;  // the newest record not yet drawn
    QElapsedTimer clock_;
    ProgressRate progressRate_;

    QString labelText_;
    QLabel* label_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QLabel* percent_ = nullptr;
    QLabel* total_ = nullptr;
    QLabel* done_ = nullptr;
    QLabel* rate_ = nullptr;
    QCheckBox* yesToAll_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

}  // namespace korvane::desktop
