// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The activity log's window: a read-only, monospaced view of the text the logger hands it. The
// log's CR LF line ends show as plain line ends. While it is hidden it only keeps what it is
// handed, and shows it when it opens: a long run with the log on costs each line once.
//
// Wiring (the composition root, on the main thread):
//     LogWindow logWindow;                                   // made before the logger
//     ActivityLogDependencies{..., .view = logWindow, ...}        // the logger's view
//     the "Show Log" action  ->  logWindow.showLog(logger);
// The window must outlive the logger and the main thread's queue (the logger's view updates
// are queued there): in practice both live for the whole process.

#include <QFont>
#include <QWidget>
#include <optional>
#include <string>

#include "log/ActivityLog.h"
#include "log/LogView.h"

class QPlainTextEdit;
class QTimer;

namespace korvane::desktop {

inline constexpr const char* kShowLogTitle = "Show Log";

class LogWindow final : public QWidget, public LogView {
    Q_OBJECT

public:
    // A top-level window, hidden until showLog().
    explicit LogWindow(QWidget* parent = nullptr);

    // LogView, main thread.
    void setContent(const LogViewContent& content) override;
    // The whole text, as the window words the content.
    void setText(std::string text);
    bool takesAppends() const override { return true; }
    void appendText(const std::string& more) override;

    // The show-log command: the logger chooses what to show (the open log, else the last log
    // file, else a word on the setting) and sends it at the event loop's next turn; the window
    // comes to the front as the active window now.
    void showLog(ActivityLog& logger);

    // The text as shown, line ends included; while hidden, as it will be shown when it opens.
    QString shownText() const;

    // The font the view asks for (what the system makes of it is the system's business).
    static QFont logFont();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void display(const QString& text, bool whole);
    void catchUp();

    QPlainTextEdit* view_ = nullptr;
    QTimer* catchUpTimer_ = nullptr;
    // Handed over, not yet in the view: a whole text to start from (while hidden), then lines.
    std::optional<std::string> hiddenWhole_;
    std::string hiddenMore_;
};

}  // namespace korvane::desktop
