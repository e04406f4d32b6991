#pragma once
// The main window's progress area: the label naming what is being worked on, the bar, the
// percentage and the run's total and done bytes, with the two controls the engine drives while
// it works: the yes-to-all check box and the free-space cancel button. It is the engine's
// display: the engine computes every text and calls it on the main thread only.

#include <QWidget>

#include "engine/EnginePorts.h"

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
    void setLabel(const std::string& text) override;
    void setYesToAll(bool checked) override;
    void setCancelFreespaceEnabled(bool enabled) override;

    // The controls, for the window's wiring and for tests that look or press like a person.
    QLabel* label() const { return label_; }
    QString labelText() const { return labelText_; }  // whole, before eliding
    QProgressBar* bar() const { return bar_; }
    QLabel* percent() const { return percent_; }
    QLabel* total() const { return total_; }
    QLabel* done() const { return done_; }
    QCheckBox* yesToAll() const { return yesToAll_; }
    QPushButton* cancelFreespaceButton() const { return cancel_; }

signals:
    // The user's own clicks only: a state set by the engine is not sent back.
    void yesToAllClicked(bool checked);
    void cancelFreespaceClicked();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showElidedLabel();

    QString labelText_;
    QLabel* label_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QLabel* percent_ = nullptr;
    QLabel* total_ = nullptr;
    QLabel* done_ = nullptr;
    QCheckBox* yesToAll_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

}  // namespace korvane::desktop
