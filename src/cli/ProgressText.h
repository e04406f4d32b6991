// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The figures of the progress line: sizes for people, the time left from the rate seen so far.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shred/RunProgress.h"

namespace korvane::cli {

// "0 B", "512 B", "1.5 KiB", "12.3 MiB", "1.00 GiB": three significant figures from KiB on.
std::string sizeText(std::int64_t bytes);
// "0:42", "12:05", "1:02:03".
std::string durationText(std::chrono::seconds duration);
// A decimal field of the display ("1048576"); nullopt when it is not one.
std::optional<std::int64_t> decimalField(std::string_view text);

// The rate of the done counter, smoothed over the last seconds, and what it makes of the bytes
// still to go. The counters of a run are not a plain countdown: the done counter runs ahead of
// the total while files are overwritten on their way into the holding folder, and the total
// grows as files join it. There is a time left only while done is below the total.
class TimeLeft {
public:
    using Clock = std::chrono::steady_clock;

    void sample(Clock::time_point now, std::int64_t done);
    std::optional<std::chrono::seconds> estimate(std::int64_t done, std::int64_t total) const;
    // Bytes per second, once two samples far enough apart were seen.
    std::optional<double> rate() const { return hasRate_ ? std::optional<double>(rate_) : std::nullopt; }

private:
    static constexpr auto kInterval = std::chrono::milliseconds(500);
    Clock::time_point lastAt_{};
    std::int64_t lastDone_ = 0;
    double rate_ = 0;  // bytes per second
    bool started_ = false;
    bool hasRate_ = false;
};

// name and figures in width columns: the name is shortened in its middle ("long…name"), the
// figures never. Where even they do not fit, they alone.
std::string fitNameAndFigures(std::string_view name, std::string_view figures, std::size_t width);

// The columns text takes on a terminal: one per UTF-8 character.
std::size_t displayColumns(std::string_view text);

// "shredding-names", "filling-free-space", ...: a step's name for scripts.
const char* stepName(RunStep step);
// How far the run has come, in percent with one decimal, never 100 before its end.
double percentOf(const ProgressFigures& figures);
// "62.5%  812 of 1000 files  1.20 GiB of 3.00 GiB  45.0 MiB/s  0:15 left": the whole run's
// figures (a file's overwrites still to come counted), as many as fit in room columns: the speed
// goes first, then the bytes, then the files; the percentage and the time left always stay.
std::string runFigures(const ProgressFigures& figures, std::optional<double> rate, std::size_t room);

}  // namespace korvane::cli
