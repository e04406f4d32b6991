// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/JsonText.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "log/Utf8Text.h"

namespace korvane::cli {

std::string jsonString(std::string_view raw) {
    std::string text;
    appendMendedUtf8(text, raw);
    std::string out = "\"";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string jsonErrnoName(int code) {
    // strerrorname_np is a GNU extension that returns null for a value it has no name for; "null"
    // is the bare JSON literal, not a string.
    const char* name = code != 0 ? ::strerrorname_np(code) : nullptr;
    return name ? jsonString(name) : "null";
}

void JsonObject::key(std::string_view key) {
    // A comma goes before every member except the first.
    if (!members_.empty()) members_ += ',';
    members_ += jsonString(key);
    members_ += ':';
}

JsonObject& JsonObject::text(std::string_view k, std::string_view value) {
    key(k);
    members_ += jsonString(value);
    return *this;
}

JsonObject& JsonObject::number(std::string_view k, std::int64_t value) {
    key(k);
    members_ += std::to_string(value);
    return *this;
}

JsonObject& JsonObject::number(std::string_view k, std::optional<std::int64_t> value) {
    key(k);
    members_ += value ? std::to_string(*value) : "null";
    return *this;
}

JsonObject& JsonObject::decimal(std::string_view k, double value) {
    key(k);
    // JSON has no NaN or infinity, and its numbers never take a locale's decimal comma.
    char text[32] = "null";
    // Three decimals, e.g. 1.5 gives "1.500"; when the value is not finite the buffer keeps
    // "null". The comma swap covers a locale whose decimal mark is a comma.
    if (std::isfinite(value)) std::snprintf(text, sizeof text, "%.3f", value);
    for (char& c : text)
        if (c == ',') c = '.';
    members_ += text;
    return *this;
}

JsonObject& JsonObject::boolean(std::string_view k, bool value) {
    key(k);
    members_ += value ? "true" : "false";
    return *this;
}

JsonObject& JsonObject::raw(std::string_view k, std::string_view value) {
    key(k);
    members_ += value;
    return *this;
}

std::string jsonArray(const std::vector<std::string>& values) {
    std::string out = "[";
    // The elements are joined as given, without any escaping.
    for (std::size_t i = 0; i < values.size(); ++i) out += (i ? "," : "") + values[i];
    return out + "]";
}

}  // namespace korvane::cli
