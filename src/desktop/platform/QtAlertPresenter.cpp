// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/platform/QtAlertPresenter.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QProxyStyle>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <deque>
#include <mutex>

namespace korvane::desktop {
namespace {

const char* const kAnswerProperty = "korvaneAlertAnswer";

struct AnswerQueue {
    std::mutex mutex;
    std::deque<int> answers;
};

AnswerQueue& answerQueue() {
    static AnswerQueue queue;
    return queue;
}

void addButton(QMessageBox& box, const std::string& text, QMessageBox::ButtonRole role, int answer) {
    if (text.empty()) return;
    QPushButton* button = box.addButton(QString::fromStdString(text), role);
    button->setProperty(kAnswerProperty, answer);
    // Escape gives the default answer, as Return does. The second button is no "cancel" in the
    // engine's alerts: in the confirmation it is "Yes", which must never be one key press away.
    if (answer == kAlertOk) {
        box.setDefaultButton(button);
        box.setEscapeButton(button);
    }
}

// Every desktop places a box's buttons by their roles in its own order, and some put "Yes to all"
// right beside the default "No", or first. Our alerts keep one order everywhere, the one the
// engine's questions were written for: the third button alone at the far left, then the second,
// then the default at the right.
class FixedButtonOrderStyle final : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        // This layout puts an action button first, a stretch, then the reject button and the
        // accept button last.
        if (hint == SH_DialogButtonLayout) return QDialogButtonBox::MacLayout;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

void fixButtonOrder(QMessageBox& box) {
    auto* buttons = box.findChild<QDialogButtonBox*>();
    if (!buttons) return;
    auto* style = new FixedButtonOrderStyle;
    style->setParent(buttons);  // goes with the box
    buttons->setStyle(style);
    // The third button stands apart, even when a short message leaves the box no wider than
    // its buttons.
    const QList<QAbstractButton*> all = buttons->buttons();
    const bool third = std::any_of(all.begin(), all.end(), [buttons](QAbstractButton* b) {
        return buttons->buttonRole(b) == QDialogButtonBox::ActionRole;
    });
    if (third)
        buttons->setMinimumWidth(buttons->sizeHint().width() + 8 * buttons->fontMetrics().averageCharWidth());
}

}  // namespace

void AlertAnswers::setNextAnswer(int answer) {
    std::lock_guard lock(answerQueue().mutex);
    answerQueue().answers.push_back(answer);
}

void AlertAnswers::clear() {
    std::lock_guard lock(answerQueue().mutex);
    answerQueue().answers.clear();
}

std::optional<int> AlertAnswers::takeNext() {
    std::lock_guard lock(answerQueue().mutex);
    auto& answers = answerQueue().answers;
    if (answers.empty()) return std::nullopt;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
}

QtAlertPresenter::QtAlertPresenter(QWidget* window) : window_(window) {}

int QtAlertPresenter::runAlert(const EngineAlert& alert) {
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    if (auto answer = AlertAnswers::takeNext()) return *answer;
    auto box = makeAlertBox(alert, window_.data());
    box->setWindowModality(Qt::ApplicationModal);
    box->exec();
    return answerOf(*box);
}

std::unique_ptr<QMessageBox> QtAlertPresenter::makeAlertBox(const EngineAlert& alert, QWidget* parent) {
    auto box = std::make_unique<QMessageBox>(parent);
    box->setWindowTitle(QStringLiteral("Korvane X"));
    box->setIcon(QMessageBox::Warning);
    box->setTextFormat(Qt::PlainText);
    if (alert.title.empty()) {
        box->setText(QString::fromStdString(alert.message));
    } else {
        box->setText(QString::fromStdString(alert.title));
        box->setInformativeText(QString::fromStdString(alert.message));
    }
    // The informative text does not follow setTextFormat(): a name like "<b>x</b>" would be
    // shown as markup.
    for (QLabel* label : box->findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);

    addButton(*box, alert.ok, QMessageBox::AcceptRole, kAlertOk);
    addButton(*box, alert.cancel, QMessageBox::RejectRole, kAlertCancel);
    addButton(*box, alert.other, QMessageBox::ActionRole, kAlertOther);
    fixButtonOrder(*box);
    return box;
}

int QtAlertPresenter::answerOf(const QMessageBox& box) {
    // Without a button of its own the box shows a plain "OK", which is the default answer.
    const QAbstractButton* clicked = box.clickedButton();
    if (!clicked) return kAlertOk;
    const QVariant answer = clicked->property(kAnswerProperty);
    return answer.isValid() ? answer.toInt() : kAlertOk;
}

QMessageBox* QtAlertPresenter::openSheet(QWidget* window, const EngineAlert& alert,
                                         std::function<void(int)> onAnswer) {
    if (auto answer = AlertAnswers::takeNext()) {
        // Answered later, as a person would, never from inside the call that opens the sheet.
        QObject* context = window ? static_cast<QObject*>(window) : QCoreApplication::instance();
        QTimer::singleShot(0, context, [onAnswer = std::move(onAnswer), a = *answer] { onAnswer(a); });
        return nullptr;
    }
    QMessageBox* box = makeAlertBox(alert, window).release();
    box->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, box,
                     [box, onAnswer = std::move(onAnswer)](int) { onAnswer(answerOf(*box)); });
    box->open();
    return box;
}

}  // namespace korvane::desktop
