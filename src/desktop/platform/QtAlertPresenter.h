// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Engine alerts as QMessageBox: application-modal alerts, and window-modal "sheets" whose answer
// arrives later through a callback. The buttons carry the engine's meaning: "ok" is the default
// button and answers 1, "cancel" answers 0 (and is what Escape presses), "other" answers -1; an
// empty text shows no such button. The message is shown as plain text, never as markup: it
// holds file names.
//
// Tests answer alerts without showing them through AlertAnswers (below), the way a person would
// press a button, so no test ever blocks on a dialog.

#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

#include "run/EnginePorts.h"

class QMessageBox;
class QWidget;

namespace korvane::desktop {

// The answers the next alerts and sheets get without being shown, first in first out.
// Process-wide on purpose: a test answers the alert that code deep inside a window raises.
struct AlertAnswers {
    static void setNextAnswer(int answer);
    static void clear();
    static std::optional<int> takeNext();
};

class QtAlertPresenter final : public AlertPresenter {
public:
    // The alert is centred on `window` when there is one (it may go away before an alert runs).
    explicit QtAlertPresenter(QWidget* window = nullptr);

    // Main thread only: the engine hands its alerts over through MainThread::invoke.
    int runAlert(const EngineAlert& alert) override;

    // The box an alert is shown in, not yet shown.
    static std::unique_ptr<QMessageBox> makeAlertBox(const EngineAlert& alert, QWidget* parent);
    // The engine's answer for the button that closed `box`.
    static int answerOf(const QMessageBox& box);

    // Shows `alert` modal to `window` and returns at once; `onAnswer` gets the answer on the main
    // thread once a button is pressed. Answered from AlertAnswers (and nothing shown) when one
    // is waiting; returns the box shown, or nullptr then.
    static QMessageBox* openSheet(QWidget* window, const EngineAlert& alert,
                                  std::function<void(int)> onAnswer);

private:
    QPointer<QWidget> window_;
};

}  // namespace korvane::desktop
