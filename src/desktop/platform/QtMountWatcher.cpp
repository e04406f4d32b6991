// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/platform/QtMountWatcher.h"

#include <QSocketNotifier>

namespace korvane::desktop {

QtMountWatcher::QtMountWatcher(const std::string& mountInfo, std::chrono::milliseconds coalescing,
                               QObject* parent)
    : QObject(parent) {
    coalescing_.setSingleShot(true);
    coalescing_.setInterval(coalescing);
    connect(&coalescing_, &QTimer::timeout, this, &QtMountWatcher::mountsChanged);

    auto opened = MountWatcher::open(mountInfo);
    if (!opened) return;
    watcher_.emplace(std::move(opened).value());
    // Exception is POLLPRI. The file always reads as readable, so Read would fire without end;
    // the kernel re-arms POLLPRI inside poll itself, so nothing needs to be read here.
    notifier_ = new QSocketNotifier(static_cast<qintptr>(watcher_->fd()), QSocketNotifier::Exception, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        // Not restarted by later changes: a steady stream of mounts still gets its signals.
        if (!coalescing_.isActive()) coalescing_.start();
    });
}

QtMountWatcher::~QtMountWatcher() {
    // The notifier must stop watching before the descriptor closes.
    delete notifier_;
    notifier_ = nullptr;
}

}  // namespace korvane::desktop
