// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Measures the mounted volumes away from the main thread. Listing a volume asks its file system
// for its size, and a network mount that stopped answering can hold that call for minutes: the
// window must go on meanwhile. Requests made while a measurement runs are folded into one more
// measurement after it.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace korvane::desktop {

class VolumeSurvey {
public:
    // `measure` runs on the survey's own thread, one call at a time.
    explicit VolumeSurvey(std::function<void()> measure);
    // Waits for a measurement under way (the process's end does not wait: see Application).
    ~VolumeSurvey();
    VolumeSurvey(const VolumeSurvey&) = delete;
    VolumeSurvey& operator=(const VolumeSurvey&) = delete;

    // Any thread: measure again soon.
    void request();
    // A measurement is asked for or under way.
    bool busy() const;

private:
    void loop();

    std::function<void()> measure_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool pending_ = false;
    bool measuring_ = false;
    bool stopping_ = false;
    std::thread thread_;  // last: started once the rest exists
};

}  // namespace korvane::desktop
