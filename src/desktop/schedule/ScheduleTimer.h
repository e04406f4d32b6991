// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A one-shot timer for a moment of the wall clock. A QTimer counts an interval of at most 24
// days on a clock that stops while the machine sleeps; this one waits on a timerfd for an
// absolute time of CLOCK_REALTIME, so it fires at the moment named however far ahead it lies,
// after a suspend, and at once for a moment that passed meanwhile. When the clock is set or
// the time zone changes while it waits, it says so, so that its owner can name the moment anew.

#include <QObject>
#include <ctime>
#include <optional>
#include <string>

#include "platform/UniqueFd.h"

class QFileSystemWatcher;
class QSocketNotifier;

namespace korvane::desktop {

class ScheduleTimer final : public QObject {
    Q_OBJECT

public:
    // zoneFolder: the folder holding the zone file /etc/localtime, watched for zone changes.
    explicit ScheduleTimer(QObject* parent = nullptr, const std::string& zoneFolder = "/etc");
    ~ScheduleTimer() override;

    // Fires once at `when`; a moment already past fires as soon as the event loop runs.
    void armAt(std::time_t when);
    void disarm();
    bool armed() const { return when_.has_value(); }
    std::optional<std::time_t> when() const { return when_; }
    // What the kernel holds: seconds until the timer fires, nullopt when it is not armed.
    std::optional<long long> secondsLeft() const;

signals:
    void fired();
    // The wall clock was set or the time zone changed, and the moment has not come yet.
    void clockChanged();

private:
    void onReadable();
    void onZoneFolderChanged();
    void set(std::time_t when);

    UniqueFd fd_;
    QSocketNotifier* notifier_ = nullptr;
    QFileSystemWatcher* zoneWatcher_ = nullptr;
    std::string zone_;  // the zone as last seen, to tell a zone change from other changes there
    std::optional<std::time_t> when_;
};

}  // namespace korvane::desktop
