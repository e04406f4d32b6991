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
#include <iterator>
#include <mutex>

namespace korvane::desktop {
namespace {

const char* const kAnswerProperty = "korvaneAlertAnswer";
const char* const kDefaultAnswerProperty = "korvaneDefaultAnswer";

struct AnswerQueue {
    std::mutex mutex;
    std::deque<Answer> answers;
};

AnswerQueue& answerQueue() {
    static AnswerQueue queue;
    return queue;
}

void addButton(QMessageBox& box, const AlertButton& b, QMessageBox::ButtonRole role, bool isDefault) {
    QPushButton* button = box.addButton(QString::fromStdString(b.text), role);
    button->setProperty(kAnswerProperty, static_cast<int>(b.answer));
    // Escape gives the default answer, as Return does. The second button is no "cancel" in our
    // alerts: in the confirmation it is "Yes", which must never be one key press away.
    if (isDefault) {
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

void AlertAnswers::setNextAnswer(Answer answer) {
    std::lock_guard lock(answerQueue().mutex);
    answerQueue().answers.push_back(answer);
}

void AlertAnswers::clear() {
    std::lock_guard lock(answerQueue().mutex);
    answerQueue().answers.clear();
}

std::optional<Answer> AlertAnswers::takeNext() {
    std::lock_guard lock(answerQueue().mutex);
    auto& answers = answerQueue().answers;
    if (answers.empty()) return std::nullopt;
    const Answer answer = answers.front();
    answers.pop_front();
    return answer;
}

QtAlertPresenter::QtAlertPresenter(QWidget* window) : window_(window) {}

Answer QtAlertPresenter::ask(const Question& question) { return runAlert(questionTexts(question)); }

Answer QtAlertPresenter::runAlert(const AlertTexts& alert) {
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    if (auto answer = AlertAnswers::takeNext()) return *answer;
    auto box = makeAlertBox(alert, window_.data());
    box->setWindowModality(Qt::ApplicationModal);
    box->exec();
    return answerOf(*box);
}

std::unique_ptr<QMessageBox> QtAlertPresenter::makeAlertBox(const AlertTexts& alert, QWidget* parent) {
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

    static constexpr QMessageBox::ButtonRole kRoles[] = {QMessageBox::AcceptRole, QMessageBox::RejectRole,
                                                         QMessageBox::ActionRole};
    for (std::size_t i = 0; i < alert.buttons.size() && i < std::size(kRoles); ++i)
        addButton(*box, alert.buttons[i], kRoles[i], i == 0);
    const Answer fallback = alert.buttons.empty() ? Answer::Yes : alert.buttons.front().answer;
    box->setProperty(kDefaultAnswerProperty, static_cast<int>(fallback));
    fixButtonOrder(*box);
    return box;
}

Answer QtAlertPresenter::answerOf(const QMessageBox& box) {
    // Without a button of its own the box shows a plain "OK", which gives the default answer.
    const QAbstractButton* clicked = box.clickedButton();
    const QVariant answer = clicked ? clicked->property(kAnswerProperty) : QVariant();
    const QVariant fallback = box.property(kDefaultAnswerProperty);
    return static_cast<Answer>(answer.isValid()     ? answer.toInt()
                               : fallback.isValid() ? fallback.toInt()
                                                    : static_cast<int>(Answer::Yes));
}

QMessageBox* QtAlertPresenter::openSheet(QWidget* window, const AlertTexts& alert,
                                         std::function<void(Answer)> onAnswer) {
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
