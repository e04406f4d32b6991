// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window's progress area: the step under way and the file or item it works on, the
// bar, the percentage, the files done of the run's files, the data as found and how much of its
// overwriting is done, with the two controls the engine drives while it works: the yes-to-all
// check box and the free-space cancel button. It shows the run's figures (ProgressFigures):
// sizes in readable units (exact bytes in their tool tips), the speed, and the time left once
// the run can tell it.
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
    static constexpr int kBarSteps = 1000;
    QLabel* heading() const { return heading_; }  // the step under way
    QLabel* label() const { return label_; }
    QString labelText() const { return shownLabel(); }  // whole, before eliding
    QProgressBar* bar() const { return bar_; }
    QLabel* percent() const { return percent_; }
    QLabel* files() const { return files_; }
    QLabel* data() const { return data_; }
    QLabel* overwritten() const { return overwritten_; }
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
    void showIdle();
    void drainMailbox();
    // During a run the file or item from its figures, otherwise the engine's label.
    QString shownLabel() const;
    void showElidedLabel();

    std::mutex mailboxMutex_;
    std::optional<DisplayFields> mailbox_;  // the newest record not yet drawn
    QElapsedTimer clock_;
    ProgressRate progressRate_;

    QString labelText_;  // the engine's
    QString runItem_;    // the run's file or item
    QLabel* heading_ = nullptr;
    QLabel* label_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QLabel* percent_ = nullptr;
    QLabel* files_ = nullptr;
    QLabel* data_ = nullptr;
    QLabel* overwritten_ = nullptr;
    QLabel* rate_ = nullptr;
    QCheckBox* yesToAll_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

}  // namespace korvane::desktop
