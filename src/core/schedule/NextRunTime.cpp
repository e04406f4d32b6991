// SPDX-License-Identifier: GPL-3.0-or-later
#include "schedule/NextRunTime.h"

#include <algorithm>
#include <array>
#include <tuple>

namespace korvane {
namespace {

// The wall-clock reading as one comparable value: year, month, day, hour, minute, second.
auto reading(const std::tm& t) {
    return std::make_tuple(t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
}

auto readingAt(std::time_t t) {
    std::tm shown{};
    ::localtime_r(&t, &shown);
    return reading(shown);
}

// The first instant at which the local clock shows the given fields (which may run over: day
// 32, hour 25) or a later time: the time itself, its first occurrence where the clock falls
// back over it, and the moment of the jump where the clock skips it.
std::optional<std::time_t> localInstant(std::tm fields) {
    // Normalise the calendar first without any zone, so that daylight saving time cannot move
    // the day: hour 25 of March 31 is April 1, 01:00, whatever the offset does that night.
    fields.tm_isdst = 0;
    const std::time_t flat = ::timegm(&fields);
    std::tm wanted{};
    ::gmtime_r(&flat, &wanted);

    // mktime reads the fields with the offset of standard time and with that of daylight
    // saving time; each reading that shows the wanted time is an occurrence of it.
    std::optional<std::time_t> first, earliest, latest;
    for (int isdst : {0, 1}) {
        std::tm candidate = wanted;
        candidate.tm_isdst = isdst;
        const std::time_t t = std::mktime(&candidate);
        if (t == static_cast<std::time_t>(-1)) continue;
        earliest = earliest ? std::min(*earliest, t) : t;
        latest = latest ? std::max(*latest, t) : t;
        if (readingAt(t) == reading(wanted)) first = first ? std::min(*first, t) : t;
    }
    if (first) return first;
    // The clock skips the wanted time. Between the two readings it jumps once, forward, and
    // not always by a whole hour (Pacific/Chatham at 02:45, Antarctica/Troll by two hours):
    // the jump is the first second that shows a later time.
    if (!latest || readingAt(*latest) < reading(wanted)) return std::nullopt;
    std::time_t before = *earliest;
    std::time_t after = *latest;
    while (after - before > 1) {
        const std::time_t middle = before + (after - before) / 2;
        (readingAt(middle) < reading(wanted) ? before : after) = middle;
    }
    return after;
}

}  // namespace

int dailyRunHour(const ScheduleRecord& record) {
    const auto position = std::clamp<std::int64_t>(record.hour, 0, 11);
    return static_cast<int>(position) + 1 + (record.ampm == 1 ? 12 : 0);
}

std::optional<std::time_t> nextRunTime(const ScheduleRecord& record, std::time_t now) {
    std::tm today{};
    ::localtime_r(&now, &today);
    const int h = today.tm_hour;
    const int dailyHour = dailyRunHour(record);
    const int laterHour = dailyHour + 1;

    std::tm target{};
    target.tm_year = today.tm_year;
    target.tm_mon = today.tm_mon;
    target.tm_mday = today.tm_mday;

    switch (record.interval) {
        case kDaily:
            target.tm_hour = dailyHour;
            if (h >= dailyHour) target.tm_mday += 1;
            break;
        case kWeekly: {
            const int d = static_cast<int>(std::clamp<std::int64_t>(record.day, 0, 6));
            const int dow = today.tm_wday;
            int days = d - dow;
            if (days < 0 || (days == 0 && h >= laterHour)) days += 7;
            target.tm_mday += days;
            target.tm_hour = laterHour;
            break;
        }
        case kMonthly: {
            const int t = record.day == kTwentyEighthMonthDay ? 28
                          : record.day == kFifteenthMonthDay  ? 15
                                                              : 1;
            const int dom = today.tm_mday;
            if (t < dom || (t == dom && h >= laterHour)) target.tm_mon += 1;
            target.tm_mday = t;
            target.tm_hour = laterHour;
            break;
        }
        default:
            return std::nullopt;
    }
    // Where the clock fell back over the target hour and its first occurrence has passed, the
    // day (week, month) has had its run: the next one is the following day's (week's, month's).
    // A few steps, so that no zone's rules can make a time behind us, at which a timer would
    // fire again at once, without end.
    for (int step = 0; step < 3; ++step) {
        const auto when = localInstant(target);
        if (when && *when > now) return when;
        if (record.interval == kMonthly) {
            target.tm_mon += 1;
        } else {
            target.tm_mday += record.interval == kWeekly ? 7 : 1;
        }
    }
    return std::nullopt;
}

std::string scheduleTimeText(std::time_t when) {
    std::tm local{};
    ::localtime_r(&when, &local);
    std::array<char, 64> text{};
    const std::size_t n = std::strftime(text.data(), text.size(), "%Y-%m-%d %H:%M:%S %z", &local);
    return std::string(text.data(), n);
}

}  // namespace korvane
