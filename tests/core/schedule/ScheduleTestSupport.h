// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Local times for schedule tests: a time zone set for one test, and instants written as a
// person reads them.

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace korvane::test {

// Sets TZ for the lifetime of the object and puts the previous one back.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) previous_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ScopedTimeZone() {
        if (previous_) {
            ::setenv("TZ", previous_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> previous_;
};

// "2026-10-25 02:30 +0100": the offset makes a time that occurs twice unambiguous.
inline std::time_t instant(const std::string& text) {
    std::tm fields{};
    int offset = 0;
    std::sscanf(text.c_str(), "%d-%d-%d %d:%d %d", &fields.tm_year, &fields.tm_mon, &fields.tm_mday,
                &fields.tm_hour, &fields.tm_min, &offset);
    fields.tm_year -= 1900;
    fields.tm_mon -= 1;
    const int minutes = (offset / 100) * 60 + (offset % 100);
    return ::timegm(&fields) - minutes * 60;
}

// Names a parameterised case after its `what`.
struct CaseName {
    template <class Info>
    std::string operator()(const Info& param) const {
        std::string name;
        for (const char* p = param.param.what; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    }
};

}  // namespace korvane::test
