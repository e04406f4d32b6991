// SPDX-License-Identifier: GPL-3.0-or-later
#include "schedule/DueRun.h"

#include <algorithm>
#include <cstdio>

#include "schedule/NextRunTime.h"

namespace korvane {

std::optional<std::time_t> parseScheduleTime(const std::string& text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, offset = 0;
    char sign = 0;
    int used = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d %c%4d%n", &year, &month, &day, &hour, &minute,
                    &second, &sign, &offset, &used) != 8 ||
        static_cast<std::size_t>(used) != text.size() || (sign != '+' && sign != '-'))
        return std::nullopt;
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60 ||
        offset % 100 > 59)
        return std::nullopt;
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    const std::time_t asUtc = ::timegm(&fields);
    const std::time_t east = (offset / 100) * 3600 + (offset % 100) * 60;
    return sign == '+' ? asUtc - east : asUtc + east;
}

bool runIsDue(const ScheduleRecord& record, std::time_t now, std::optional<std::time_t> since) {
    if (!record.isScheduled()) return false;
    std::optional<std::time_t> reference = since;
    for (const std::string* text : {&record.lastTime, &record.changedTime}) {
        if (const auto t = parseScheduleTime(*text)) reference = reference ? std::max(*reference, *t) : *t;
    }
    if (reference && *reference > now) {
        // The clock was set back since. A little: that run or change was just now, this moment
        // is taken. A lot: the clock was wrong then, and the record says nothing we can use.
        if (*reference - now <= kDueGrace) return false;
        reference.reset();
    }
    const std::time_t from = reference ? *reference : now - kDueGrace;
    const auto next = nextRunTime(record, from);
    return next && *next <= now;
}

}  // namespace korvane
