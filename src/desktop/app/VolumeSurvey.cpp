// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/app/VolumeSurvey.h"

namespace korvane::desktop {

VolumeSurvey::VolumeSurvey(std::function<void()> measure)
    : measure_(std::move(measure)), thread_([this] { loop(); }) {}

VolumeSurvey::~VolumeSurvey() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void VolumeSurvey::request() {
    {
        std::lock_guard lock(mutex_);
        pending_ = true;
    }
    wake_.notify_all();
}

bool VolumeSurvey::busy() const {
    std::lock_guard lock(mutex_);
    return pending_ || measuring_;
}

void VolumeSurvey::loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // The predicate covers spurious wakeups, and a request made before the thread first waits.
        wake_.wait(lock, [this] { return pending_ || stopping_; });
        // Stopping wins over a pending request, which is then never measured.
        if (stopping_) return;
        // pending_ is cleared before measuring, so any number of requests made during the
        // measurement set it again and cause just one more run.
        pending_ = false;
        measuring_ = true;
        // The lock is released for the measurement, so request() and busy() do not wait on a slow
        // mount.
        lock.unlock();
        measure_();
        lock.lock();
        measuring_ = false;
    }
}

}  // namespace korvane::desktop
