// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/schedule/ScheduleTimer.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <QFileSystemWatcher>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace korvane::desktop {
namespace {

// The zone in force, as the C library sees it after reading the zone file again.
std::string currentZone() {
    ::tzset();
    return std::string(tzname[0]) + "/" + tzname[1] + "/" + std::to_string(timezone) + "/" +
           std::to_string(daylight);
}

}  // namespace

ScheduleTimer::ScheduleTimer(QObject* parent, const std::string& zoneFolder)
    : QObject(parent),
      fd_(::timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC | TFD_NONBLOCK)),
      zone_(currentZone()) {
    if (!fd_) {
        std::fprintf(stderr, "The schedule's timer could not be made: %s\n", std::strerror(errno));
        return;
    }
    notifier_ = new QSocketNotifier(fd_.get(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &ScheduleTimer::onReadable);
    zoneWatcher_ = new QFileSystemWatcher(this);
    zoneWatcher_->addPath(QString::fromStdString(zoneFolder));
    connect(zoneWatcher_, &QFileSystemWatcher::directoryChanged, this, &ScheduleTimer::onZoneFolderChanged);
}

ScheduleTimer::~ScheduleTimer() = default;

void ScheduleTimer::set(std::time_t when) {
    if (!fd_) return;
    itimerspec due{};
    // A zero value would disarm it: a moment at or before the epoch still fires, at once.
    due.it_value.tv_sec = when > 0 ? when : 1;
    // Cancelled when the clock is set: the owner may then have to name another moment.
    if (::timerfd_settime(fd_.get(), TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &due, nullptr) != 0)
        std::fprintf(stderr, "The schedule's timer could not be armed: %s\n", std::strerror(errno));
}

void ScheduleTimer::armAt(std::time_t when) {
    when_ = when;
    set(when);
}

void ScheduleTimer::disarm() {
    when_.reset();
    if (!fd_) return;
    itimerspec off{};
    ::timerfd_settime(fd_.get(), 0, &off, nullptr);
}

std::optional<long long> ScheduleTimer::secondsLeft() const {
    itimerspec due{};
    if (!when_ || !fd_ || ::timerfd_gettime(fd_.get(), &due) != 0) return std::nullopt;
    if (due.it_value.tv_sec == 0 && due.it_value.tv_nsec == 0) return std::nullopt;
    return static_cast<long long>(due.it_value.tv_sec);
}

void ScheduleTimer::onReadable() {
    std::uint64_t expirations = 0;
    const ssize_t n = ::read(fd_.get(), &expirations, sizeof expirations);
    if (!when_) return;  // disarmed while the wake-up was on its way
    if (n < 0 && errno == EAGAIN) return;
    if (n < 0 && errno == ECANCELED) {
        // The clock was set. A moment it jumped over is due now; otherwise it is named anew.
        if (std::time(nullptr) < *when_) {
            set(*when_);
            emit clockChanged();
            return;
        }
    }
    when_.reset();
    emit fired();
}

void ScheduleTimer::onZoneFolderChanged() {
    const std::string zone = currentZone();
    if (zone == zone_) return;
    zone_ = zone;
    if (when_) emit clockChanged();
}

}  // namespace korvane::desktop
