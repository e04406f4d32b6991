// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The log window's display, as the logger sees it: a log's text, or a notice in its place, with
// a write failure above either. The words of the notices and of the failure are the front
// end's. Called on the main thread only.

#include <optional>
#include <string>

namespace korvane {

// A closed log that could not be written to its file: the file, the system's error (0 when
// none) and what was being done.
struct LogWriteFailure {
    std::string path;
    int code = 0;
    std::string message;
    bool operator==(const LogWriteFailure&) const = default;
};

// What the view shows in place of a log.
enum class LogNotice {
    None,              // the text is a log's
    LoggingOffAtOpen,  // a run started while the setting is off
    LoggingOff,        // the setting is off and there is no log file
    Empty,             // the setting is on and there is no log file yet
};

struct LogViewContent {
    std::optional<LogWriteFailure> failure;  // the last close's, until one writes its file
    LogNotice notice = LogNotice::None;
    std::string text;  // a log's text (with LogNotice::None)
    bool operator==(const LogViewContent&) const = default;
};

class LogView {
public:
    virtual ~LogView() = default;
    // Replaces everything shown.
    virtual void setContent(const LogViewContent& content) = 0;
    // A view that takes appends is handed only the lines added to the open log since its last
    // update, so a long run's log costs each line once, not the whole log per line. Other views
    // are handed the whole log every time.
    virtual bool takesAppends() const { return false; }
    virtual void appendText(const std::string& more) { (void)more; }
};

}  // namespace korvane
