// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The engine's questions as QMessageBox, in the windows' words (QuestionTexts): application-modal
// alerts, and window-modal "sheets" whose answer arrives later through a callback. The first
// button is the default, and Escape presses it too; each button gives the answer it carries.
// The message is shown as plain text, never as markup: it holds file names.
//
// Tests answer alerts without showing them through AlertAnswers (below), the way a person would
// press a button, so no test ever blocks on a dialog.

#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

#include "desktop/platform/QuestionTexts.h"
#include "run/EnginePorts.h"

class QMessageBox;
class QWidget;

namespace korvane::desktop {

// The answers the next alerts and sheets get without being shown, first in first out.
// Process-wide on purpose: a test answers the alert that code deep inside a window raises.
struct AlertAnswers {
    static void setNextAnswer(Answer answer);
    static void clear();
    static std::optional<Answer> takeNext();
};

class QtAlertPresenter final : public QuestionPresenter {
public:
    // The alert is centred on `window` when there is one (it may go away before an alert runs).
    explicit QtAlertPresenter(QWidget* window = nullptr);

    // Main thread only: the engine hands its questions over through MainThread::invoke.
    Answer ask(const Question& question) override;
    Answer runAlert(const AlertTexts& alert);

    // The box an alert is shown in, not yet shown.
    static std::unique_ptr<QMessageBox> makeAlertBox(const AlertTexts& alert, QWidget* parent);
    // The answer of the button that closed `box`; the default's when none did.
    static Answer answerOf(const QMessageBox& box);

    // Shows `alert` modal to `window` and returns at once; `onAnswer` gets the answer on the main
    // thread once a button is pressed. Answered from AlertAnswers (and nothing shown) when one
    // is waiting; returns the box shown, or nullptr then.
    static QMessageBox* openSheet(QWidget* window, const AlertTexts& alert,
                                  std::function<void(Answer)> onAnswer);

private:
    QPointer<QWidget> window_;
};

}  // namespace korvane::desktop
