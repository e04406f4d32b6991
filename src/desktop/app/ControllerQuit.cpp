// SPDX-License-Identifier: GPL-3.0-or-later
// The controller's end: the guarded quit, the last work before the process ends, and the
// maker's support commands.

#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QUrl>

#include "desktop/app/AppConfig.h"
#include "desktop/app/Controller.h"
#include "desktop/app/MainWindow.h"
#include "desktop/platform/QtAlertPresenter.h"

namespace korvane::desktop {

Controller::TerminateReply Controller::applicationShouldTerminate() const {
    return mFreespaceShreddingInProgress.load() ? TerminateReply::TerminateCancel
                                                : TerminateReply::TerminateNow;
}

bool Controller::requestTermination() {
    if (applicationShouldTerminate() == TerminateReply::TerminateCancel) return false;
    applicationWillTerminate();
    if (hooks_.exitApplication) hooks_.exitApplication(0);
    return true;
}

QString quitRunMessage(const std::vector<std::string>& items, const std::vector<std::string>& begun) {
    QStringList inHand;
    for (const std::string& item : begun) inHand << QString::fromStdString(item);
    const QString count = items.size() == 1 ? QObject::tr("1 item is being shredded")
                                            : QObject::tr("%1 items are being shredded").arg(items.size());
    return QObject::tr("%1; quitting now leaves %2 partly shredded: quit anyway?")
        .arg(count, inHand.join(QStringLiteral(", ")));
}

void Controller::reallyQuit() {
    std::vector<std::string> items, begun;
    for (const ShreddingEngine::ItemInHand& item : engine_.itemsInHand()) {
        items.push_back(item.entry);
        if (item.begun) begun.push_back(item.entry);
    }
    if (!mFreespaceShreddingInProgress.load() && begun.empty()) {
        requestTermination();
        return;
    }
    if (sheet_ || sheetPending_) return;  // the question is already being asked
    // A fill's question says what quitting does to the free space; a run of items' what it
    // does to the items in hand.
    const std::string message =
        mFreespaceShreddingInProgress.load() ? kQuitSheetMessage : quitRunMessage(items, begun).toStdString();
    const AlertTexts question{mFreespaceShreddingInProgress.load() ? kQuitSheetTitle : kQuitRunTitle,
                              message,
                              {{"No", Answer::No}, {"Yes", Answer::Yes}}};
    sheetPending_ = true;
    sheet_ = QtAlertPresenter::openSheet(myWindow_.get(), question, [this](Answer answer) {
        sheetPending_ = false;
        handleSheet(answer);
    });
    // Escape must not be the way to "Yes": walking away from the question keeps the job going.
    if (sheet_) sheet_->setEscapeButton(static_cast<QAbstractButton*>(sheet_->defaultButton()));
}

void Controller::handleSheet(Answer answer) {
    if (answer != Answer::Yes) return;  // "No" (the default): the job goes on
    mFreespaceShreddingInProgress = false;
    requestTermination();
}

void Controller::applicationWillTerminate() {
    if (terminated_) return;
    terminated_ = true;
    frameSaveTimer_->stop();
    saveWindowFrame();
    // Only what the windows changed: a change made meanwhile with the command line stays.
    preferences_.saveChangedDefaults();
    if (hooks_.syncDefaults) hooks_.syncDefaults();
    notifications_.post(kLoggerLogNotification, std::string(kQuitInterruptedLine));
    notifications_.post(kLoggerCloseNotification);
}

void Controller::saveWindowFrame() {
    const QString frame = myWindow_->frameText();
    if (frame == savedFrame_) return;
    defaults_.setObject(kMainWindowFrameKey, frame.toStdString());
    savedFrame_ = frame;
}

void Controller::emailSupport() {
    QUrl mail(QStringLiteral("mailto:") + QString::fromUtf8(kSupportMailbox));
    mail.setQuery(QString::fromUtf8(kSupportMailQuery), QUrl::StrictMode);
    if (hooks_.openUrl) hooks_.openUrl(mail);
}

void Controller::webFAQ() {
    if (hooks_.openUrl) hooks_.openUrl(QUrl(QString::fromUtf8(kFaqPage)));
}

void Controller::webDownloads() {
    if (hooks_.openUrl) hooks_.openUrl(QUrl(QString::fromUtf8(kDownloadsPage)));
}

}  // namespace korvane::desktop
