// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// JSON for scripts that read korvane's output.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::cli {

// text as a JSON string, quotes included. File names are any bytes and JSON text is Unicode:
// ill-formed UTF-8 is mended with U+FFFD, and quotes, backslashes and control characters are
// escaped.
std::string jsonString(std::string_view text);

// The symbolic name of an errno value as a JSON string ("EIO"), null for 0 or a value without one.
std::string jsonErrnoName(int code);

// One JSON object on one line, its members in the order they were added.
class JsonObject {
public:
    JsonObject& text(std::string_view key, std::string_view value);
    JsonObject& number(std::string_view key, std::int64_t value);
    JsonObject& number(std::string_view key, std::optional<std::int64_t> value);  // null when unknown
    JsonObject& decimal(std::string_view key, double value);
    JsonObject& boolean(std::string_view key, bool value);
    // value is JSON already (an array, an object, null).
    JsonObject& raw(std::string_view key, std::string_view value);

    std::string str() const { return "{" + members_ + "}"; }

private:
    void key(std::string_view key);
    std::string members_;
};

// A JSON array of values that are JSON already.
std::string jsonArray(const std::vector<std::string>& values);

}  // namespace korvane::cli
