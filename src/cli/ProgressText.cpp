#include "cli/ProgressText.h"

#include <charconv>
#include <cstdio>

namespace korvane::cli {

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
    if (value < 9.995) {
        std::snprintf(text, sizeof text, "%.2f %s", value, kUnits[unit]);
    } else if (value < 99.95) {
        std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
    } else {
        std::snprintf(text, sizeof text, "%.0f %s", value, kUnits[unit]);
    }
    return text;
}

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
    if (now - lastAt_ < kInterval) return;
    const double recent = static_cast<double>(done - lastDone_) / seconds;
    rate_ = hasRate_ ? 0.7 * rate_ + 0.3 * recent : recent;
    hasRate_ = true;
    lastAt_ = now;
    lastDone_ = done;
}

std::optional<std::chrono::seconds> TimeLeft::estimate(std::int64_t done, std::int64_t total) const {
    if (!hasRate_ || rate_ <= 0 || done >= total) return std::nullopt;
    return std::chrono::seconds(static_cast<long long>(static_cast<double>(total - done) / rate_ + 0.5));
}

std::string progressLine(std::string_view label, std::string_view percent, std::optional<std::int64_t> done,
                         std::optional<std::int64_t> total, std::optional<std::chrono::seconds> left) {
    std::string line(label);
    auto part = [&line](const std::string& text) {
        if (!line.empty()) line += "  ";
        line += text;
    };
    if (!percent.empty()) part(std::string(percent));
    if (done && total) part(sizeText(*done) + " of " + sizeText(*total));
    if (left) part(durationText(*left) + " left");
    return line;
}

}  // namespace korvane::cli
