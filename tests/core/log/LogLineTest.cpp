// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "log/LogLine.h"
#include "log/Utf8Text.h"
#include "support/ParamNames.h"

namespace korvane {
namespace {

// Sets TZ for one test and puts the previous value back.
class ScopedTimeZone {
public:
    // Saves the previous TZ, if any, before replacing it. tzset makes the C library reread TZ, so
    // local-time conversions use the new zone at once.
    explicit ScopedTimeZone(const char* tz) {
        if (const char* old = std::getenv("TZ")) old_ = old;
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    // Restores the saved TZ, or removes it if there was none. It calls tzset again so that later
    // tests see the earlier zone.
    ~ScopedTimeZone() {
        if (old_)
            ::setenv("TZ", old_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    // Not copyable, so the saved value is restored exactly once.
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> old_;
};

constexpr std::time_t kWhen = 1709644029;  // 2024-03-05 13:07:09 UTC

// tz is a POSIX TZ string with no summer-time rule, so the offset is fixed. Its sign is the
// opposite of the stamp's: CET-1 means one hour east and is written +0100.
struct StampCase {
    const char* tz;
    const char* stamp;
};

class LogTimeStamp : public ::testing::TestWithParam<StampCase> {};

TEST_P(LogTimeStamp, IsLocalTimeWithTheOffset) {
    ScopedTimeZone zone(GetParam().tz);
    EXPECT_EQ(logTimeStamp(kWhen), GetParam().stamp);
}

// Row names are built by rowName from the index and the zone string, which holds characters such
// as '-' and ':'.
INSTANTIATE_TEST_SUITE_P(Zones, LogTimeStamp,
                         ::testing::Values(StampCase{"CET-1", "2024-03-05 14:07:09 +0100"},
                                           StampCase{"UTC0", "2024-03-05 13:07:09 +0000"},
                                           StampCase{"EST5", "2024-03-05 08:07:09 -0500"},
                                           StampCase{"IST-5:30", "2024-03-05 18:37:09 +0530"},
                                           // Already the next day there.
                                           StampCase{"LINT-14", "2024-03-06 03:07:09 +1400"}),
                         [](const auto& row) { return korvane::test::rowName(row.index, row.param.tz); });

TEST(LogLine, TextGoesInUnchangedBetweenStampAndCrLf) {
    ScopedTimeZone zone("CET-1");
    std::string log = "earlier\r\n";
    // appendLogLine appends to what is already there and neither trims nor escapes. Leading and
    // trailing spaces, an inner CR LF and an empty text all go in as given.
    appendLogLine(log, kWhen, "ends in a line feed\n");
    appendLogLine(log, kWhen, " two\r\nlines ");
    appendLogLine(log, kWhen, "");
    EXPECT_EQ(log,
              "earlier\r\n"
              "2024-03-05 14:07:09 +0100 ends in a line feed\n\r\n"
              "2024-03-05 14:07:09 +0100  two\r\nlines \r\n"
              "2024-03-05 14:07:09 +0100 \r\n");
}

// valid is what isValidUtf8 must say; mended is the text after invalid bytes are replaced.
struct Utf8Case {
    const char* name;
    std::string text;
    bool valid;
    std::string mended;  // what the log takes in
};

class Utf8Text : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Text, IsCheckedAndMended) {
    const Utf8Case& c = GetParam();
    EXPECT_EQ(isValidUtf8(c.text), c.valid);
    std::string out = "x";
    // Appended after an existing "x", to check that the mended text is added rather than assigned.
    appendMendedUtf8(out, c.text);
    EXPECT_EQ(out, "x" + c.mended);
    // Whatever the input, the mended output must itself be valid UTF-8.
    EXPECT_TRUE(isValidUtf8(out));
}

const std::string kFFFD = "\xEF\xBF\xBD";

// A valid input comes back unchanged. Per the expected columns, Truncated gives one replacement
// for each leftover byte, and Overlong, Surrogate and AboveMax give one replacement per input byte
// rather than one per sequence.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Text,
    ::testing::Values(Utf8Case{"Empty", "", true, ""},
                      Utf8Case{"Ascii", "plain /path.txt", true, "plain /path.txt"},
                      Utf8Case{"TwoThreeFourBytes",
                               "Gr\xC3\xB6\xC3\x9F"
                               "e \xE3\x83\x95 \xF0\x9F\x97\x91",
                               true,
                               "Gr\xC3\xB6\xC3\x9F"
                               "e \xE3\x83\x95 \xF0\x9F\x97\x91"},
                      Utf8Case{"Limits", "\x7F\xC2\x80\xEF\xBF\xBF\xF4\x8F\xBF\xBF", true,
                               "\x7F\xC2\x80\xEF\xBF\xBF\xF4\x8F\xBF\xBF"},
                      Utf8Case{"Latin1Name", "caf\xE9.txt", false, "caf" + kFFFD + ".txt"},
                      Utf8Case{"StrayContinuation", "a\x80z", false, "a" + kFFFD + "z"},
                      Utf8Case{"Truncated", "a\xE3\x83", false, "a" + kFFFD + kFFFD},
                      Utf8Case{"Overlong", "\xC0\xAF\xE0\x80\xAF", false,
                               kFFFD + kFFFD + kFFFD + kFFFD + kFFFD},
                      Utf8Case{"Surrogate", "\xED\xA0\x80", false, kFFFD + kFFFD + kFFFD},
                      Utf8Case{"AboveMax", "\xF4\x90\x80\x80", false, kFFFD + kFFFD + kFFFD + kFFFD},
                      Utf8Case{"Fe", "\xFE", false, kFFFD}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace korvane
