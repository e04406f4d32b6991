// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ProgressText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "cli/TextEncoding.h"

namespace korvane::cli {

// Below 1024 the count is printed as it is, so a negative count too. From there it divides by 1024
// until the value is under 1024 or the unit is EiB, and picks the decimals from the scaled value:
// 12,900,000 bytes is 12.30 after two divisions and prints "12.3 MiB".
std::string sizeText(std::int64_t bytes) {
    static constexpr const char* kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    if (bytes < 1024) return std::to_string(bytes) + " B";
    double value = static_cast<double>(bytes);
    std::size_t unit = 0;
    while (value >= 1024.0 && unit + 1 < std::size(kUnits)) {
        value /= 1024.0;
        ++unit;
    }
    char text[32];
    // The cut-offs sit just under where rounding would add a digit: 9.996 would print "10.00" with
    // two decimals, so it takes one and prints "10.0"; likewise 99.96 prints "100" rather than
    // "100.0".
    if (value < 9.995) {
        std::snprintf(text, sizeof text, "%.2f %s", value, kUnits[unit]);
    } else if (value < 99.95) {
        std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
    } else {
        std::snprintf(text, sizeof text, "%.0f %s", value, kUnits[unit]);
    }
    return text;
}

// Negative durations count as zero, and hours show only when there is at least one: 3723 seconds
// give "1:02:03" and 125 give "2:05".
std::string durationText(std::chrono::seconds duration) {
    const long long total = duration.count() < 0 ? 0 : static_cast<long long>(duration.count());
    const long long hours = total / 3600;
    const long long minutes = total / 60 % 60;
    const long long seconds = total % 60;
    char text[48];
    if (hours > 0) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", hours, minutes, seconds);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", minutes, seconds);
    }
    return text;
}

std::optional<std::int64_t> decimalField(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be one integer. "12ab", "", a leading space or '+', and a value beyond
    // int64 all give nullopt, while a leading '-' is accepted.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

void TimeLeft::sample(Clock::time_point now, std::int64_t done) {
    if (!started_ || done < lastDone_) {
        // The first sample, or the counters were reset (a fill taken back off them).
        lastAt_ = now;
        lastDone_ = done;
        started_ = true;
        hasRate_ = false;
        return;
    }
    const double seconds = std::chrono::duration<double>(now - lastAt_).count();
    // A sample closer than kInterval to the last kept one is dropped without moving lastAt_. The
    // next sample then measures over the whole gap, and seconds is at least half a second whenever
    // it is divided by.
    if (now - lastAt_ < kInterval) return;
    const double recent = static_cast<double>(done - lastDone_) / seconds;
    // Exponential smoothing: with rate_ at 100 MB/s and a recent 200 MB/s, the new rate is 0.7·100
    // + 0.3·200 = 130 MB/s. A sample with no progress pulls it towards zero the same way.
    rate_ = hasRate_ ? 0.7 * rate_ + 0.3 * recent : recent;
    hasRate_ = true;
    lastAt_ = now;
    lastDone_ = done;
}

// Rounds to the nearest second: 1000 bytes to go at 300 bytes/s give 3.33 + 0.5, cut to 3 seconds.
// There is no estimate before a rate exists, with a zero rate, or once done has caught up with or
// passed the total.
std::optional<std::chrono::seconds> TimeLeft::estimate(std::int64_t done, std::int64_t total) const {
    if (!hasRate_ || rate_ <= 0 || done >= total) return std::nullopt;
    return std::chrono::seconds(static_cast<long long>(static_cast<double>(total - done) / rate_ + 0.5));
}

// Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so "né" takes two columns
// though it is three bytes; no table of character widths is consulted.
std::size_t displayColumns(std::string_view text) {
    std::size_t n = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

namespace {

std::size_t columnsOf(std::string_view text) { return displayColumns(text); }

// The first `count` characters of text (never half a UTF-8 sequence), and the last `count`.
std::string_view headOf(std::string_view text, std::size_t count) {
    std::size_t i = 0;
    for (std::size_t seen = 0; i < text.size(); ++i) {
        // A lead byte is counted as it passes, and the loop stops on the lead byte of character
        // count+1, so the slice ends just before it; with count 0 it stops at the first byte and
        // yields an empty view.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && seen++ == count) break;
    }
    return text.substr(0, i);
}

std::string_view tailOf(std::string_view text, std::size_t count) {
    std::size_t i = text.size();
    // Steps back over continuation bytes until count lead bytes were passed, so the slice always
    // starts on a lead byte.
    for (std::size_t seen = 0; i > 0 && seen < count;) {
        --i;
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++seen;
    }
    return text.substr(i);
}

}  // namespace

std::string fitNameAndFigures(std::string_view name, std::string_view figures, std::size_t width) {
    const std::size_t needed = columnsOf(figures);
    // Two columns are kept for the gap between name and figures. When the figures leave no column
    // beyond that, or there is no name, the figures come alone.
    if (name.empty() || needed + 2 >= width) return std::string(figures);
    const std::size_t room = width - needed - 2;
    const std::size_t length = columnsOf(name);
    if (length <= room) return std::string(name) + "  " + std::string(figures);
    const std::string_view mark = ellipsis();
    const std::size_t markColumns = columnsOf(mark);
    // A name that would keep less than a column on each side of the mark is not shown at all.
    if (room < markColumns + 2) return std::string(figures);
    // The end of a name tells most (its extension, its last folder): it keeps the larger half.
    const std::size_t head = (room - markColumns) / 3;
    const std::size_t tail = room - markColumns - head;
    return std::string(headOf(name, head)) + std::string(mark) + std::string(tailOf(name, tail)) + "  " +
           std::string(figures);
}

// None and any value outside the enum give "none".
const char* stepName(RunStep step) {
    switch (step) {
        case RunStep::Measuring:
            return "measuring";
        case RunStep::Checking:
            return "checking";
        case RunStep::ShreddingNames:
            return "shredding-names";
        case RunStep::Removing:
            return "removing";
        case RunStep::FillingFreeSpace:
            return "filling-free-space";
        case RunStep::OverwritingJournal:
            return "overwriting-journal";
        case RunStep::None:
            break;
    }
    return "none";
}

double percentOf(const ProgressFigures& figures) {
    if (figures.ended) return 100.0;
    // Never 100 before the end: the last tenth of a percent is shown as 99.9.
    const double tenths = std::floor(std::clamp(figures.fraction, 0.0, 1.0) * 1000.0);
    return std::min(tenths, 999.0) / 10.0;
}

std::string runFigures(const ProgressFigures& f, std::optional<double> rate, std::size_t room) {
    // Nothing is said before a step has begun while no files and no bytes are counted.
    if (f.step == RunStep::None && f.toOverwrite == 0 && f.filesTotal == 0) return {};
    char percent[16];
    std::snprintf(percent, sizeof percent, "%.1f%%", percentOf(f));
    const std::string left =
        f.secondsLeft ? durationText(std::chrono::seconds(*f.secondsLeft)) + " left" : "";
    std::string files;
    // A count of one file is not shown.
    if (f.filesTotal > 1)
        files = std::to_string(f.filesDone) + " of " + std::to_string(f.filesTotal) + " files";
    std::string bytes;
    if (f.toOverwrite > 0) bytes = sizeText(f.overwritten) + " of " + sizeText(f.toOverwrite);
    std::string speed;
    // The rate is cut to whole bytes per second before it is sized.
    if (rate && *rate > 0) speed = sizeText(static_cast<std::int64_t>(*rate)) + "/s";
    const char* step = f.step == RunStep::Checking             ? "checking"
                       : f.step == RunStep::Measuring          ? "measuring"
                       : f.step == RunStep::FillingFreeSpace   ? "filling free space"
                       : f.step == RunStep::OverwritingJournal ? "overwriting the journal"
                                                               : "";
    // Least needed first out: the speed, the bytes, the files, the step's word. The percentage
    // and the time left always stay.
    std::vector<std::string> parts = {step, percent, files, bytes, speed, left};
    // Indices into parts: 4 speed, 3 bytes, 2 files, 0 step. Each is cleared only while the joined
    // line is still wider than room, and joined() skips empty parts, so no double gap is left
    // behind.
    const std::size_t dropOrder[] = {4, 3, 2, 0};
    auto joined = [&parts] {
        std::string line;
        for (const std::string& part : parts) {
            if (part.empty()) continue;
            if (!line.empty()) line += "  ";
            line += part;
        }
        return line;
    };
    std::string line = joined();
    for (const std::size_t drop : dropOrder) {
        if (displayColumns(line) <= room) break;
        parts[drop].clear();
        line = joined();
    }
    return line;
}

}  // namespace korvane::cli
