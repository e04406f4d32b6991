// SPDX-License-Identifier: GPL-3.0-or-later
#include "schedule/NextRunTime.h"

#include <algorithm>
#include <array>

namespace korvane {
namespace {

bool sameWallClock(const std::tm& a, const std::tm& b) {
    return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday &&
           a.tm_hour == b.tm_hour && a.tm_min == b.tm_min;
}

// The instant the local clock shows the given fields (which may run over: day 32, hour 25).
std::optional<std::time_t> localInstant(std::tm fields) {
    // Normalise the calendar first without any zone, so that daylight saving time cannot move
    // the day: hour 25 of March 31 is April 1, 01:00, whatever the offset does that night.
    fields.tm_isdst = 0;
    const std::time_t flat = ::timegm(&fields);
    std::tm wanted{};
    ::gmtime_r(&flat, &wanted);

    std::optional<std::time_t> first;   // earliest instant that shows the wanted time
    std::optional<std::time_t> latest;  // latest reading of it, for a time that does not exist
    for (int isdst : {0, 1}) {
        std::tm candidate = wanted;
        candidate.tm_isdst = isdst;
        const std::time_t t = std::mktime(&candidate);
        if (t == static_cast<std::time_t>(-1)) continue;
        latest = latest ? std::max(*latest, t) : t;
        std::tm shown{};
        ::localtime_r(&t, &shown);
        if (sameWallClock(shown, wanted)) first = first ? std::min(*first, t) : t;
    }
    // In a gap (02:00 when the clock jumps from 02:00 to 03:00) the reading with the offset of
    // before the jump is the instant of the jump itself.
    return first ? first : latest;
}

}  // namespace

WallClock systemWallClock() {
    return [] { return std::time(nullptr); };
}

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
    const auto when = localInstant(target);
    // A zone whose rules the table above cannot foresee must still never give a time behind us:
    // the timer would fire again at once, without end.
    if (!when || *when <= now) return std::nullopt;
    return when;
}

std::string scheduleTimeText(std::time_t when) {
    std::tm local{};
    ::localtime_r(&when, &local);
    std::array<char, 64> text{};
    const std::size_t n = std::strftime(text.data(), text.size(), "%Y-%m-%d %H:%M:%S %z", &local);
    return std::string(text.data(), n);
}

}  // namespace korvane
