// SPDX-License-Identifier: GPL-3.0-or-later
// korvane log: what the windows' show-log command shows, on standard output: the last log
// file, else a word on the setting.

#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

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
    void setText(std::string text) override { text_ = std::move(text); }
    const std::optional<std::string>& text() const { return text_; }

private:
    std::optional<std::string> text_;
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

    const auto& text = view.text();
    if (!text) {
        // The file is there but is no readable UTF-8 text; the window would keep what it showed.
        TerminalOutput(STDERR_FILENO).line("korvane: cannot read the activity log " + path);
        return kExitNotDone;
    }
    TerminalOutput err(STDERR_FILENO);
    if (*text == kLoggingDisabledText) {
        // A word on the setting is no log: standard output stays empty for a script.
        std::string words = kLoggingDisabledText;
        words.replace(words.find('\n'), 1, " ");
        err.line("korvane: " + words + " Turn it on with: korvane settings ActivityLog yes");
        return kExitNotDone;
    }
    if (*text == kLogEmptyText) {
        err.line("korvane: " + std::string(kLogEmptyText));
        return kExitDone;
    }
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
