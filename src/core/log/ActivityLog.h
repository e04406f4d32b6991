// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The activity log (older name: ActivityLog).
//
// Nobody calls it directly: it hears four notifications on the centre it is given. Open
// starts a log in memory (when "ActivityLog" is on), Log appends a time-stamped line to the open
// log, Close posts Flush, and Flush destroys the previous log file, ends the log with its closing
// line and writes it as the new file. Lines posted while no log is open
// are dropped. The handlers run on whatever thread posts; everything that touches the view is
// handed to the main thread without waiting.
//
// One log serves the whole process: two runs on two workers log into the same open log, and
// the first to close it ends it for both.

#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "log/LogFile.h"
#include "log/LogLine.h"
#include "log/LogView.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "settings/Preferences.h"

namespace korvane {

// The first and the last line of every log.
inline constexpr const char* kLogOpenedText = "Log opened";
inline constexpr const char* kLogClosedText = "Log closed";

struct ActivityLogDependencies {
    Preferences& preferences;
    NotificationCenter& notifications;
    MainThread& mainThread;
    LogView& view;  // must outlive the main thread's queue of view updates
    LogClock clock;
    std::string logFilePath;  // empty: no file is read, destroyed or written
    OldLogShredder shredder;
};

class ActivityLog {
public:
    // Registers for the four notifications; no log is open.
    explicit ActivityLog(ActivityLogDependencies deps);
    ActivityLog(const ActivityLog&) = delete;
    ActivityLog& operator=(const ActivityLog&) = delete;

    void onOpen(const Notification& note);
    void onLine(const Notification& note);
    void onClose(const Notification& note);
    void onFlush(const Notification& note);

    // The show-log command, on the main thread: puts the open log, else the last log file, else
    // a notice about the setting, in the view. The window brings itself to the front afterwards.
    void showLog();

    bool isOpen() const;

    // Told, on the closing thread, when a closed log could not be written. The run's outcome
    // does not depend on it.
    void setWriteFailureObserver(std::function<void(const LogWriteFailure&)> observer);
    // The last close's failure, nullopt when it wrote its file. The view shows it above the log
    // until a close writes its file again.
    std::optional<LogWriteFailure> lastWriteFailure() const;

private:
    struct Shared;
    void requestViewContent(LogViewContent content);
    void postViewUpdate();
    static void updateView(Shared& shared);
    void post(std::string name, std::optional<std::string> object);

    ActivityLogDependencies deps_;
    // Shared with queued view updates, so one still waiting when the logger goes stays valid.
    std::shared_ptr<Shared> shared_;
    // Closes one at a time: a second close must not destroy the file the first just wrote.
    std::mutex flushMutex_;
    mutable std::mutex failureMutex_;
    std::function<void(const LogWriteFailure&)> writeFailureObserver_;
    std::optional<LogWriteFailure> lastWriteFailure_;
    // Last, so they are removed first: nothing posted after that reaches a half-destroyed
    // logger. A delivery already under way on another thread is not waited for; the front end
    // keeps the logger for the life of the process.
    ObserverRegistration openObserver_;
    ObserverRegistration logObserver_;
    ObserverRegistration closeObserver_;
    ObserverRegistration flushObserver_;
};

}  // namespace korvane
