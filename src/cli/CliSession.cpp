// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CliSession.h"

#include <syslog.h>
#include <unistd.h>

#include "cli/CliTexts.h"
#include "log/LogFilePath.h"
#include "log/LogLine.h"
#include "platform/Sandbox.h"
#include "volumes/SolidStateDisk.h"

namespace korvane::cli {
namespace {

// The windows' "system console" lines (a disk the solid-state test cannot find, ...) are for
// the journal, not for the terminal of someone shredding a file on a tmpfs.
void journalLine(const std::string& line) { ::syslog(LOG_USER | LOG_INFO, "%s", line.c_str()); }

}  // namespace

CliSession::CliSession(SessionOptions options)
    : err_(STDERR_FILENO),
      progress_(err_),
      alerts_(err_, options.answers, options.input, options.interruptFd),
      volumes_(systemVolumeLister()),
      engine_(EngineDependencies{settings_.preferences(), random_, mainThread_, progress_, alerts_,
                                 notifications_, volumes_.directory(), workspace_}),
      logger_(ActivityLogDependencies{settings_.preferences(), notifications_, mainThread_, logView_,
                                      systemLogClock(), logFilePathForCurrentUser().value_or(""),
                                      // The previous log is destroyed as the windows destroy it: like a
                                      // shredded file, with the current passes and no progress.
                                      [this](const std::string& path) { engine_.shredForksQuietly(path); }}) {
    ::openlog("korvane", LOG_PID, LOG_USER);
    err_.setJsonLines(options.progressJson);
    progress_.setQuiet(options.quiet);
    progress_.setVerbose(options.verbose);
    alerts_.setQuiet(options.quiet);
    logger_.setWriteFailureObserver(
        [this](const LogWriteFailure& failure) { err_.line("korvane: " + logWriteFailureText(failure)); });
    random_.seedFromSystem();
    engine_.setSandboxed(appIsSandboxed());
    engine_.setSolidStateTest([](const std::string& path) {
        return pathIsOnSolidStateDisk(path.c_str(), SystemRoots{}, journalLine);
    });
}

}  // namespace korvane::cli
