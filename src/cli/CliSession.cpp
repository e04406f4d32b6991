#include "cli/CliSession.h"

#include <syslog.h>
#include <unistd.h>

#include "desktop/settings/SettingsLocation.h"
#include "engine/ForkWriter.h"
#include "engine/RunState.h"
#include "freespace/Sandbox.h"
#include "freespace/SolidStateDisk.h"
#include "log/LogFilePath.h"
#include "log/LogLine.h"

namespace korvane::cli {
namespace {

// The windows' "system console" lines (a disk the solid-state test cannot find, ...) are for
// the journal, not for the terminal of someone shredding a file on a tmpfs.
void journalLine(const std::string& line) { ::syslog(LOG_USER | LOG_INFO, "%s", line.c_str()); }

std::string settingsFile() { return desktop::settingsFilePath(processEnvironment()).value_or(""); }

}  // namespace

CliSession::CliSession(SessionOptions options)
    : err_(STDERR_FILENO),
      settingsPath_(settingsFile()),
      fileStore_(settingsPath_.empty() ? nullptr : std::make_unique<desktop::QSettingsDefaultsStore>(settingsPath_)),
      preferences_(fileStore_ ? static_cast<DefaultsStore&>(*fileStore_) : memoryStore_),
      progress_(err_),
      alerts_(err_, options.answers, STDIN_FILENO, options.interruptFd),
      volumes_(systemVolumeLister()),
      engine_(EngineDependencies{preferences_, random_, mainThread_, progress_, alerts_, notifications_,
                                 volumes_.directory(), workspace_}),
      logFilePath_(logFilePathForCurrentUser().value_or("")),
      logger_(LoggerDependencies{preferences_, notifications_, mainThread_, logView_, systemLogClock(), logFilePath_,
                                 // The previous log is destroyed as the windows destroy it: the
                                 // engine's fork writer with the current passes, no progress.
                                 [this](const std::string& path) {
                                     RunState run(random_);
                                     ForkWriter(engine_, run).shredForks(path, false);
                                 }}) {
    ::openlog("korvane", LOG_PID, LOG_USER);
    engine_.setSandboxed(appIsSandboxed());
    engine_.setSolidStateTest(
        [](const std::string& path) { return pathIsOnSolidStateDisk(path.c_str(), SystemRoots{}, journalLine); });
}

Status CliSession::saveSettings() {
    if (!fileStore_) return Error{0, "there is no home folder to keep the settings in"};
    preferences_.saveDefaults();
    return fileStore_->sync();
}

}  // namespace korvane::cli
