// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "cli/JsonText.h"

namespace korvane::cli {
namespace {

struct JsonCase {
    std::string raw;
    std::string json;
};

class JsonText : public ::testing::TestWithParam<JsonCase> {};

// A volume's name is whatever its label says: it must never end the string early, break the
// line, or make the output invalid UTF-8.
TEST_P(JsonText, IsAValidStringOfTheSameText) { EXPECT_EQ(jsonString(GetParam().raw), GetParam().json); }

INSTANTIATE_TEST_SUITE_P(Names, JsonText,
                         ::testing::Values(JsonCase{"Root", "\"Root\""},
                                           JsonCase{"My \"Disk\"", "\"My \\\"Disk\\\"\""},
                                           JsonCase{"a\\b", "\"a\\\\b\""},
                                           JsonCase{"two\nlines\t", "\"two\\u000alines\\u0009\""},
                                           JsonCase{"Caf\xC3\xA9", "\"Caf\xC3\xA9\""},
                                           JsonCase{"bad\xFF", "\"bad\xEF\xBF\xBD\""}));

}  // namespace
}  // namespace korvane::cli
