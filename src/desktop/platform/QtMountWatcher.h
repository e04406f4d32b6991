// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Tells the event loop when the mount table changes (a mount, an unmount or a remount), so the
// volume lists can be rebuilt. A burst of changes (a desktop mounting several partitions of one
// disk) gives one signal.

#include <QObject>
#include <QTimer>
#include <chrono>
#include <optional>
#include <string>

#include "volumes/MountWatcher.h"

class QSocketNotifier;

namespace korvane::desktop {

class QtMountWatcher final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kDefaultCoalescing{200};

    // `mountInfo` is the table to watch (production: SystemRoots::mountInfo).
    explicit QtMountWatcher(const std::string& mountInfo = "/proc/self/mountinfo",
                            std::chrono::milliseconds coalescing = kDefaultCoalescing,
                            QObject* parent = nullptr);
    ~QtMountWatcher() override;

    // False when the table could not be opened; no signal ever comes then.
    bool watching() const { return notifier_ != nullptr; }

signals:
    // At most one per coalescing interval, that long after the first change of a burst.
    void mountsChanged();

private:
    std::optional<MountWatcher> watcher_;
    QSocketNotifier* notifier_ = nullptr;
    QTimer coalescing_;
};

}  // namespace korvane::desktop
