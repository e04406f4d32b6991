// korvane log: what the windows' show-log command shows, on standard output: the last log
// file, else a word on the setting.

#include <cstdio>
#include <string>

#include "cli/CliSession.h"
#include "cli/Commands.h"

namespace korvane::cli {

int runLog(const CommandLine&) {
    CliSession session(SessionOptions{});
    session.logger().showLog();
    const auto& text = session.logView().text();
    if (!text) {
        // The file is there but is no readable UTF-8 text; the window would keep what it showed.
        session.err().line("korvane: cannot read the activity log " + session.logFilePath());
        return kExitNotDone;
    }
    // The file as it is, CR LF line ends included.
    std::fwrite(text->data(), 1, text->size(), stdout);
    if (*text == kLoggingDisabledText || *text == kLogEmptyText) {
        std::fputc('\n', stdout);
        if (*text == kLoggingDisabledText)
            session.err().line("korvane: turn it on with: korvane settings ActivityLog yes");
    }
    return kExitDone;
}

}  // namespace korvane::cli
