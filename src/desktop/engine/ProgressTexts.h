// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The progress area's figures as a person reads them: sizes in binary units with the exact
// count for the tool tip, a speed, and a time left.

#include <QString>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "shred/Activity.h"
#include "shred/RunProgress.h"

namespace korvane::desktop {

// What the progress label says a run is doing, and what a run left undone when it ended.
std::string activityText(const Activity& activity);
// The step under way in plain words: "Overwriting" while a file is, "Shredding names",
// "Removing", "Overwriting the journal"; "Progress" when no run is under way.
QString stepText(RunStep step, bool overwritingAFile);
// "47.12%": rounded down, so only a run that has ended reads "100.00%".
QString percentText(double fraction);
// "1,234 of 5,000", grouped as the locale groups digits.
QString filesText(std::uint64_t done, std::uint64_t total);
// "1.22 GiB of 2.44 GiB".
QString ofText(std::int64_t done, std::int64_t total);

// "0 bytes", "512 bytes", "1.5 KiB", "12.3 MiB", "1.07 GiB": three significant figures.
QString readableBytes(std::int64_t bytes);
// "1,572,864 bytes", grouped as the locale groups digits.
QString exactBytes(std::int64_t bytes);
// "12.3 MiB/s".
QString speedText(double bytesPerSecond);
// "About 5 seconds left", "About 3 minutes left", "About 1 hour 20 minutes left".
QString timeLeftText(double seconds);

// Speed from the done counter as it is seen over time, over the last few seconds; and the time
// left where the total is known to lie ahead (a free-space fill; a run whose done counter has
// not yet passed its total).
class ProgressRate {
public:
    // A new sample. `seconds` is a steady clock's reading; a counter that went back (a new
    // run) or a pause in the figures (busy, idle) starts the measurement again.
    void sample(double seconds, std::int64_t done);
    void reset();
    std::optional<double> bytesPerSecond() const;
    std::optional<double> secondsLeft(std::int64_t done, std::int64_t total) const;

private:
    struct Point {
        double seconds;
        std::int64_t done;
    };
    std::deque<Point> points_;  // the last few seconds, oldest first
};

}  // namespace korvane::desktop
