// SPDX-License-Identifier: GPL-3.0-or-later
// korvane log: what the windows' show-log command shows, on standard output: the last log
// file, else a word on the setting.

#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "cli/CliTexts.h"
#include "cli/Commands.h"
#include "cli/SettingsFile.h"
#include "cli/TerminalOutput.h"
#include "cli/TextEncoding.h"
#include "log/ActivityLog.h"
#include "log/LogFilePath.h"
#include "log/LogLine.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"

namespace korvane::cli {
namespace {

// The log window of the command line: standard output takes what it was last given.
class CapturedLogView final : public LogView {
public:
    void setContent(const LogViewContent& content) override { content_ = content; }
    const std::optional<LogViewContent>& content() const { return content_; }

private:
    std::optional<LogViewContent> content_;
};

}  // namespace

int runLog(const CommandLine&) {
    SettingsFile settings;
    NotificationCenter notifications;
    InlineMainThread mainThread;
    CapturedLogView view;
    const std::string path = logFilePathForCurrentUser().value_or("");
    // Showing the log never destroys one: no shredder is needed.
    ActivityLog logger(ActivityLogDependencies{settings.preferences(), notifications, mainThread, view,
                                               systemLogClock(), path, [](const std::string&) {}});
    logger.showLog();

    const auto& content = view.content();
    if (!content) {
        // The file is there but is no readable UTF-8 text; the window would keep what it showed.
        TerminalOutput(STDERR_FILENO).line("korvane: cannot read the activity log " + path);
        return kExitNotDone;
    }
    TerminalOutput err(STDERR_FILENO);
    // A notice is no log: standard output stays empty for a script.
    switch (content->notice) {
        case LogNotice::None:
            break;
        case LogNotice::Empty:
            err.line("korvane: " + logNoticeText(content->notice));
            return kExitDone;
        case LogNotice::LoggingOff:
        case LogNotice::LoggingOffAtOpen:
            err.line("korvane: " + logNoticeText(content->notice));
            return kExitNotDone;
    }
    const std::string* text = &content->text;
    // The file keeps the windows' CR LF line ends; a terminal and the tools of a pipe want LF.
    // Its lines hold names as they were, any bytes: an escape sequence in a name must not drive
    // the terminal, nor a carriage return hide the start of a line.
    std::string lines;
    lines.reserve(text->size());
    std::string_view rest = *text;
    while (!rest.empty()) {
        const auto end = rest.find("\r\n");
        lines += visibleText(rest.substr(0, end));
        lines += '\n';
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 2);
    }
    std::fwrite(lines.data(), 1, lines.size(), stdout);
    return kExitDone;
}

}  // namespace korvane::cli
