#pragma once
// What the engine needs from a front end. Every method of these interfaces except those of
// VolumeDirectory is called on the main thread only; the engine does the dispatching
// (MainThread::post for view changes, MainThread::invoke for the hand-offs that wait).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/MainThread.h"

namespace korvane {

// An engine alert: an empty string shows no such button. Answers: 1 for "ok" (the default
// button), 0 for "cancel", -1 for "other".
struct EngineAlert {
    std::string title;
    std::string message;
    std::string ok;
    std::string cancel;
    std::string other;
};
inline constexpr int kAlertOk = 1;
inline constexpr int kAlertCancel = 0;
inline constexpr int kAlertOther = -1;

class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;
    // Shows the alert modally and answers with the button chosen.
    virtual int runAlert(const EngineAlert& alert) = 0;
};

// What the progress area shows; the engine computes the texts, the view only sets them.
struct DisplayFields {
    double bar = 0;               // 0 to 100
    bool indeterminate = false;   // busy animation
    std::string percent;          // "%2.2f%%"
    std::string total;            // decimal bytes
    std::string done;             // decimal bytes
    std::int64_t totalBytes = 0;  // the two counters as numbers, for views that show them otherwise
    std::int64_t doneBytes = 0;
};

class EngineDisplay {
public:
    virtual ~EngineDisplay() = default;
    virtual void setFields(const DisplayFields& fields) = 0;
    virtual void setLabel(const std::string& text) = 0;
    virtual void setYesToAll(bool checked) = 0;
    virtual void setCancelFreespaceEnabled(bool enabled) = 0;
    // A progress record from a worker, which waits until the display has taken it. By default
    // the record is set on the main thread and the worker waits for that; a display with a
    // mailbox of its own takes it on the worker's thread instead (it must be safe to call from
    // any thread then) and draws it at the main thread's pace, so the hand-off costs a lock.
    virtual void takeProgress(const DisplayFields& fields, MainThread& mainThread) {
        mainThread.invoke([&] { setFields(fields); });
    }
};

// The volumes the front end offers for free-space shredding. Called from worker threads.
class VolumeDirectory {
public:
    virtual ~VolumeDirectory() = default;
    // Position of a free-space path among the offered volumes.
    virtual std::optional<std::size_t> indexOfFreespacePath(const std::string& path) = 0;
    // The free-space path of the volume with this display name; any other text unchanged.
    virtual std::string pathForDisk(const std::string& text) = 0;
    // The display name of a volume path, or nullopt when it names no offered volume.
    virtual std::optional<std::string> getDiskMenuItem(const std::string& path) = 0;
};

// The mounted volumes, read once per run.
class Workspace {
public:
    virtual ~Workspace() = default;
    virtual std::vector<std::string> mountedLocalVolumePaths() = 0;
    virtual std::vector<std::string> mountedRemovableMedia() = 0;
};

}  // namespace korvane
