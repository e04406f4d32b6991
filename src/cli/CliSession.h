// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The objects of a shredding run, made and wired as the windows make theirs: the settings from
// the desktop's settings file, the engine with terminal forms of its ports, and the activity
// logger on the same log file.

#include <string>

#include "cli/CliVolumeDirectory.h"
#include "cli/CommandLine.h"
#include "cli/SettingsFile.h"
#include "cli/TerminalAlertPresenter.h"
#include "cli/TerminalOutput.h"
#include "cli/TerminalProgress.h"
#include "log/ActivityLog.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/ProcessRandom.h"
#include "run/ShreddingEngine.h"
#include "settings/Preferences.h"
#include "volumes/SystemWorkspace.h"

namespace korvane::cli {

struct SessionOptions {
    AnswerMode answers = AnswerMode::Ask;
    int interruptFd = -1;  // InterruptWatcher::wakeFd, or -1
    bool quiet = false;    // --quiet
    bool verbose = false;  // --verbose
    // Where answers are read: standard input, or -1 when it holds something else (a list of
    // paths) and nobody can be asked.
    int input = 0;
    bool progressJson = false;  // --progress=json
};

// The session of `korvane shred` or `korvane freespace` as its options ask.
inline SessionOptions runSessionOptions(const CommandLine& line, int interruptFd) {
    SessionOptions options{line.yes ? AnswerMode::AssumeYes : AnswerMode::Ask, interruptFd, line.quiet,
                           line.verbose};
    if (line.filesFrom == "-") options.input = -1;  // standard input holds the list, not answers
    options.progressJson = line.progressJson;
    return options;
}

// The command line has no log window while it shreds.
class NoLogView final : public LogView {
public:
    void setContent(const LogViewContent&) override {}
};

class CliSession {
public:
    explicit CliSession(SessionOptions options);
    CliSession(const CliSession&) = delete;
    CliSession& operator=(const CliSession&) = delete;

    TerminalOutput& err() { return err_; }
    Preferences& preferences() { return settings_.preferences(); }

    ShreddingEngine& engine() { return engine_; }
    NotificationCenter& notifications() { return notifications_; }
    TerminalProgress& progress() { return progress_; }
    TerminalAlertPresenter& alerts() { return alerts_; }
    CliVolumeDirectory& volumes() { return volumes_; }
    ActivityLog& logger() { return logger_; }

private:
    TerminalOutput err_;
    SettingsFile settings_;
    ProcessRandom random_;
    InlineMainThread mainThread_;
    NotificationCenter notifications_;
    TerminalProgress progress_;
    TerminalAlertPresenter alerts_;
    CliVolumeDirectory volumes_;
    SystemWorkspace workspace_;
    ShreddingEngine engine_;
    NoLogView logView_;
    ActivityLog logger_;
};

}  // namespace korvane::cli
