#pragma once
// The activity log's window: a read-only, monospaced view of the text the logger hands it. The
// log's CR LF line ends show as plain line ends.
//
// Wiring (the composition root, on the main thread):
//     LogWindow logWindow;                                   // made before the logger
//     LoggerDependencies{..., .view = logWindow, ...}        // the logger's view
//     the "Show Log" action  ->  logWindow.showLog(logger);
// The window must outlive the logger and the main thread's queue (the logger's view updates
// are queued there): in practice both live for the whole process.

#include <QWidget>
#include <string>

#include "log/DovrelLogger.h"
#include "log/LogView.h"

class QPlainTextEdit;

namespace korvane::desktop {

inline constexpr const char* kShowLogTitle = "Show Log";

class LogWindow final : public QWidget, public LogView {
    Q_OBJECT

public:
    // A top-level window, hidden until showLog().
    explicit LogWindow(QWidget* parent = nullptr);

    // LogView, main thread: replaces the whole text at once.
    void setText(std::string text) override;

    // The show-log command: the logger chooses what to show (the open log, else the last log
    // file, else a word on the setting) and sends it at the event loop's next turn; the window
    // comes to the front as the active window now.
    void showLog(DovrelLogger& logger);

    // The text as shown, line ends included.
    QString shownText() const;

private:
    QPlainTextEdit* view_ = nullptr;
};

}  // namespace korvane::desktop
