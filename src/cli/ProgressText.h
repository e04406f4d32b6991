// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The figures of the progress line: sizes for people, the time left from the rate seen so far.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// "12.3 MiB overwritten  item 300 MiB  45.0 MiB/s": the figures of an item of the user's: the
// bytes overwritten for it so far (each chunk once per overwrite, whatever its passes; a file is
// overwritten two or three times), its own size, and the speed once known.
std::string itemFigures(std::int64_t written, std::optional<std::int64_t> itemSize,
                        std::optional<double> rate);

// name and figures in width columns: the name is shortened in its middle ("long…name"), the
// figures never. Where even they do not fit, they alone.
std::string fitNameAndFigures(std::string_view name, std::string_view figures, std::size_t width);

// "name  37.25%  12.3 MiB of 40.0 MiB  0:42 left", the parts that are known.
std::string progressLine(std::string_view label, std::string_view percent, std::optional<std::int64_t> done,
                         std::optional<std::int64_t> total, std::optional<std::chrono::seconds> left);

}  // namespace korvane::cli
