#pragma once
// The objects of one korvane process, made and wired as the windows make theirs: the settings
// from the desktop's settings file, the engine with terminal forms of its ports, and the
// activity logger on the same log file.

#include <memory>
#include <optional>
#include <string>

#include "cli/CliVolumeDirectory.h"
#include "cli/TerminalAlertPresenter.h"
#include "cli/TerminalOutput.h"
#include "cli/TerminalProgress.h"
#include "desktop/settings/QSettingsDefaultsStore.h"
#include "engine/FileAccess.h"
#include "freespace/SystemWorkspace.h"
#include "log/DovrelLogger.h"
#include "platform/DefaultsStore.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/ProcessRandom.h"
#include "settings/Preferences.h"

namespace korvane::cli {

struct SessionOptions {
    AnswerMode answers = AnswerMode::Ask;
    int interruptFd = -1;  // InterruptWatcher::wakeFd, or -1
};

// The log window of the command line: `korvane log` prints what it was last given.
class CapturedLogView final : public LogView {
public:
    void setText(std::string text) override { text_ = std::move(text); }
    const std::optional<std::string>& text() const { return text_; }

private:
    std::optional<std::string> text_;
};

class CliSession {
public:
    explicit CliSession(SessionOptions options);
    CliSession(const CliSession&) = delete;
    CliSession& operator=(const CliSession&) = delete;

    TerminalOutput& err() { return err_; }
    Preferences& preferences() { return preferences_; }
    // The settings file; empty when there is no home folder to keep it in (the settings are
    // then the factory defaults and cannot be changed).
    const std::string& settingsPath() const { return settingsPath_; }
    // Writes the committed settings to the file, now.
    Status saveSettings();

    FileAccess& engine() { return engine_; }
    NotificationCenter& notifications() { return notifications_; }
    TerminalProgress& progress() { return progress_; }
    TerminalAlertPresenter& alerts() { return alerts_; }
    CliVolumeDirectory& volumes() { return volumes_; }
    DovrelLogger& logger() { return logger_; }
    const CapturedLogView& logView() const { return logView_; }
    const std::string& logFilePath() const { return logFilePath_; }

private:
    TerminalOutput err_;
    std::string settingsPath_;
    std::unique_ptr<desktop::QSettingsDefaultsStore> fileStore_;
    InMemoryDefaultsStore memoryStore_;
    Preferences preferences_;
    ProcessRandom random_;
    InlineMainThread mainThread_;
    NotificationCenter notifications_;
    TerminalProgress progress_;
    TerminalAlertPresenter alerts_;
    CliVolumeDirectory volumes_;
    SystemWorkspace workspace_;
    FileAccess engine_;
    CapturedLogView logView_;
    std::string logFilePath_;
    DovrelLogger logger_;
};

}  // namespace korvane::cli
