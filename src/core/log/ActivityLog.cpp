// SPDX-License-Identifier: GPL-3.0-or-later
#include "log/ActivityLog.h"

#include <utility>

#include "log/LogNotifications.h"
#include "platform/PathAt.h"

namespace korvane {

// The open log and what the view is to show next. View updates are coalesced: while one is
// queued, later requests only change what it will show, and it takes its copy of the text
// under the lock when it runs. Handing each update its own copy of the whole log would cost a
// copy of the log per line and, while the main thread lags behind a fast run, a queue of such
// copies without bound.
struct ActivityLog::Shared {
    explicit Shared(LogView& v) : view(v) {}
    LogView& view;
    std::mutex mutex;
    std::optional<std::string> mLogBuffer;  // present exactly while a log is open
    bool updateQueued = false;
    std::optional<LogViewContent> pendingContent;  // nullopt: the open log's text
    // The view shows the first shownLength bytes of the open log: the next update of a view
    // that takes appends hands it only the rest.
    bool viewFollowsLog = false;
    std::size_t shownLength = 0;

    // Called under the mutex, in the same step as the change it shows, so that a request can
    // never overtake the one made by a later change (a line's request must not replace the
    // final text of a log that closed after it). True when an update must be posted.
    bool requestView(std::optional<LogViewContent> fixedContent) {
        pendingContent = std::move(fixedContent);
        return !std::exchange(updateQueued, true);
    }
};

ActivityLog::ActivityLog(ActivityLogDependencies deps)
    : deps_(std::move(deps)), shared_(std::make_shared<Shared>(deps_.view)) {
    NotificationCenter& c = deps_.notifications;
    const auto observe = [&](const char* name, void (ActivityLog::*handler)(const Notification&)) {
        return ObserverRegistration(
            c, c.addObserver(name, [this, handler](const Notification& n) { (this->*handler)(n); }));
    };
    openObserver_ = observe(kLoggerOpenNotification, &ActivityLog::onOpen);
    logObserver_ = observe(kLoggerLogNotification, &ActivityLog::onLine);
    closeObserver_ = observe(kLoggerCloseNotification, &ActivityLog::onClose);
    flushObserver_ = observe(kLoggerFlushNotification, &ActivityLog::onFlush);
}

bool ActivityLog::isOpen() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->mLogBuffer.has_value();
}

void ActivityLog::post(std::string name, std::optional<std::string> object) {
    deps_.notifications.post(std::move(name), std::move(object));
}

void ActivityLog::onOpen(const Notification&) {
    if (!deps_.preferences.flag(SettingKey::ActivityLog)) {
        // A log left open by an earlier run stays open, without a new first line.
        requestViewContent(LogViewContent{std::nullopt, LogNotice::LoggingOffAtOpen, {}});
        return;
    }
    {
        std::lock_guard lock(shared_->mutex);
        if (!shared_->mLogBuffer) shared_->mLogBuffer.emplace();
    }
    post(kLoggerLogNotification, kLogOpenedText);
}

void ActivityLog::onLine(const Notification& note) {
    bool postUpdate = false;
    {
        std::lock_guard lock(shared_->mutex);
        if (!shared_->mLogBuffer) return;
        // Stamped under the lock, so the stamps of lines from several threads never go back.
        appendLogLine(*shared_->mLogBuffer, deps_.clock(), note.object.value_or(""));
        postUpdate = shared_->requestView(std::nullopt);
    }
    if (postUpdate) postViewUpdate();
}

void ActivityLog::onClose(const Notification&) { post(kLoggerFlushNotification, kLogClosedText); }

void ActivityLog::onFlush(const Notification& note) {
    std::lock_guard closing(flushMutex_);
    if (!isOpen()) return;

    const std::string& path = deps_.logFilePath;
    // Failures are passed over: the log's text is not worth more than the run it describes, and
    // nobody is there to tell.
    if (!path.empty()) (void)destroyLogFile(path, deps_.shredder);

    // The closing line and the end of the log are one step, so nothing posted meanwhile by
    // another thread lands in a log that is already written, or in none.
    std::string text;
    bool postUpdate = false;
    {
        std::lock_guard lock(shared_->mutex);
        if (!shared_->mLogBuffer) return;  // only a flush ends a log, and flushes take turns
        appendLogLine(*shared_->mLogBuffer, deps_.clock(), note.object.value_or(""));
        text = std::move(*shared_->mLogBuffer);
        shared_->mLogBuffer.reset();
        postUpdate = shared_->requestView(LogViewContent{std::nullopt, LogNotice::None, text});
    }
    if (postUpdate) postViewUpdate();
    if (path.empty()) return;
    const Status written = writeLogFile(path, text, deps_.shredder);
    std::optional<LogWriteFailure> failure;
    if (!written) failure = LogWriteFailure{path, written.error().code, written.error().message};
    std::function<void(const LogWriteFailure&)> observer;
    {
        std::lock_guard lock(failureMutex_);
        lastWriteFailure_ = failure;
        observer = writeFailureObserver_;
    }
    if (failure) {
        // The user must not take the log window for the record of a run it does not hold.
        requestViewContent(LogViewContent{failure, LogNotice::None, text});
        if (observer) observer(*failure);
    }
}

void ActivityLog::setWriteFailureObserver(std::function<void(const LogWriteFailure&)> observer) {
    std::lock_guard lock(failureMutex_);
    writeFailureObserver_ = std::move(observer);
}

std::optional<LogWriteFailure> ActivityLog::lastWriteFailure() const {
    std::lock_guard lock(failureMutex_);
    return lastWriteFailure_;
}

void ActivityLog::showLog() {
    bool open = false;
    bool postUpdate = false;
    {
        std::lock_guard lock(shared_->mutex);
        open = shared_->mLogBuffer.has_value();
        // The open log's text, taken when the view is updated.
        if (open) postUpdate = shared_->requestView(std::nullopt);
    }
    if (open) {
        if (postUpdate) postViewUpdate();
        return;
    }

    const auto settingNotice = [&] {
        return deps_.preferences.flag(SettingKey::ActivityLog) ? LogNotice::Empty : LogNotice::LoggingOff;
    };
    LogViewContent shown;
    if (deps_.logFilePath.empty()) {
        shown.notice = settingNotice();
    } else {
        LogFileText fileBuffer = readLogFile(deps_.logFilePath);
        switch (fileBuffer.state) {
            case LogFileText::State::Read:
                shown.text = std::move(fileBuffer.text);
                break;
            case LogFileText::State::Unreadable:
                return;  // the view keeps what it shows
            case LogFileText::State::Missing:
                shown.notice = settingNotice();
                break;
        }
    }
    shown.failure = lastWriteFailure();
    requestViewContent(std::move(shown));
}

void ActivityLog::requestViewContent(LogViewContent content) {
    bool postUpdate = false;
    {
        std::lock_guard lock(shared_->mutex);
        postUpdate = shared_->requestView(std::move(content));
    }
    if (postUpdate) postViewUpdate();
}

void ActivityLog::postViewUpdate() {
    deps_.mainThread.post([shared = shared_] { updateView(*shared); });
}

void ActivityLog::updateView(Shared& shared) {
    LogViewContent content;
    std::string text;
    bool append = false;
    bool fixed = false;
    {
        std::lock_guard lock(shared.mutex);
        shared.updateQueued = false;
        if (shared.pendingContent) {
            content = std::move(*shared.pendingContent);
            shared.pendingContent.reset();
            shared.viewFollowsLog = false;
            fixed = true;
        } else if (shared.mLogBuffer) {
            // A log only grows while it is open, so what the view shows is still its start.
            const std::string& log = *shared.mLogBuffer;
            append = shared.viewFollowsLog && shared.view.takesAppends() && shared.shownLength <= log.size();
            text = append ? log.substr(shared.shownLength) : log;
            shared.viewFollowsLog = true;
            shared.shownLength = log.size();
        } else {
            return;
        }
    }
    if (fixed)
        shared.view.setContent(content);
    else if (append)
        shared.view.appendText(text);
    else
        shared.view.setContent(LogViewContent{std::nullopt, LogNotice::None, std::move(text)});
}

}  // namespace korvane
