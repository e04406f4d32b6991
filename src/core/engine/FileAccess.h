#pragma once
// The shredding engine: one per process. It holds what is process-wide (the front end's ports,
// the settings, the generator, the yes-to-all flag, the free-space busy marker and cancel
// request); the working state of each run lives in that run's RunState.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "engine/EnginePorts.h"
#include "engine/RunState.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/ProcessRandom.h"
#include "settings/Preferences.h"

namespace korvane {

// Receives the fill folder of a volume from the removal hook; the free-space shredder fills it.
class FreeSpaceFiller {
public:
    virtual ~FreeSpaceFiller() = default;
    virtual void shredFreespace(RunState& run, const std::string& folder) = 0;
};

struct EngineDependencies {
    Preferences& preferences;
    ProcessRandom& random;
    MainThread& mainThread;
    EngineDisplay& display;
    AlertPresenter& alerts;
    NotificationCenter& notifications;
    VolumeDirectory& volumes;
    Workspace& workspace;
};

class FileAccess {
public:
    explicit FileAccess(EngineDependencies deps) : deps_(deps) {}
    FileAccess(const FileAccess&) = delete;
    FileAccess& operator=(const FileAccess&) = delete;

    Preferences& preferences() const { return deps_.preferences; }
    ProcessRandom& random() const { return deps_.random; }
    MainThread& mainThread() const { return deps_.mainThread; }
    EngineDisplay& display() const { return deps_.display; }
    AlertPresenter& alerts() const { return deps_.alerts; }
    NotificationCenter& notifications() const { return deps_.notifications; }
    VolumeDirectory& volumes() const { return deps_.volumes; }
    Workspace& workspace() const { return deps_.workspace; }

    // The engine alert: shown modally on the main thread while the calling worker waits.
    // The answer is left in the run's mNSAlertResult and returned. When the application is
    // shutting down the alert is not shown and the answer is the default button.
    int showAlertOnMainThread(RunState& run, const EngineAlert& alert);

    // Posts one activity-log line.
    void log(std::string line);

    // Inside Flatpak or Snap, names are shredded in place instead of in a holding folder.
    void setSandboxed(bool sandboxed) { sandboxed_ = sandboxed; }
    bool appIsSandboxed() const { return sandboxed_; }
    void setFreeSpaceFiller(FreeSpaceFiller* filler) { freeSpaceFiller_ = filler; }
    FreeSpaceFiller* freeSpaceFiller() const { return freeSpaceFiller_; }
    // The pause an error hook takes before looking again; tests make it instant.
    void setPause(std::function<void(std::chrono::milliseconds)> pause) { pause_ = std::move(pause); }
    void pause(std::chrono::milliseconds d) const { pause_(d); }

    // Free-space cancel request: set on the main thread, read between chunks and fill files.
    std::atomic<bool> mUserDidCancelFreespace{false};
    // Free-space bytes still to fill, read by the fork writer for the fill object.
    std::atomic<std::int64_t> mFreeSpaceSize{0};
    // The yes-to-all flag, process-wide.
    std::atomic<int> gYesToAll{0};

private:
    EngineDependencies deps_;
    std::atomic<bool> sandboxed_{false};
    FreeSpaceFiller* freeSpaceFiller_ = nullptr;
    std::function<void(std::chrono::milliseconds)> pause_ = [](std::chrono::milliseconds d) {
        std::this_thread::sleep_for(d);
    };
};

// Names of the notifications that cross subsystems.
inline constexpr const char* kLoggerOpenNotification = "DovrelLoggerOpenNotification";
inline constexpr const char* kLoggerLogNotification = "DovrelLoggerLogNotification";
inline constexpr const char* kLoggerCloseNotification = "DovrelLoggerCloseNotification";
inline constexpr const char* kLoggerFlushNotification = "DovrelLoggerFlushNotification";
inline constexpr const char* kFreespaceNotification = "dovrelKorvaneFreespaceNotification";

}  // namespace korvane
