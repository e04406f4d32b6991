// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/DefaultsStore.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace korvane {
namespace {

std::string lowered(std::string_view s) {
    std::string out;
    for (char c : s) out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return out;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// The bounds sit just inside the int64 range, so the cast cannot overflow: 1e19 gives the maximum,
// NaN gives 0, -3.7 gives -3.
std::int64_t clampedDouble(double d) {
    if (std::isnan(d)) return 0;
    if (d >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
    if (d <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);  // truncates toward zero, like an integer getter
}

// The leading number of a string ("12", " 3.7", "-4abc"), as a string's integer reading takes it.
std::int64_t integerOfString(std::string_view s) {
    s = trimmed(s);
    const std::string low = lowered(s);
    if (low == "yes" || low == "true") return 1;
    double d = 0;
    const char* first = s.data();
    // from_chars rejects a leading '+', so it is stepped over; it reads only the leading number,
    // so "-4abc" gives -4 and " 3.7" gives 3, while "abc" gives 0.
    if (!s.empty() && s.front() == '+') ++first;
    auto [ptr, ec] = std::from_chars(first, s.data() + s.size(), d);
    if (ec != std::errc() || ptr == first) return 0;
    return clampedDouble(d);
}

}  // namespace

bool defaultsBoolValue(const DefaultsValue& value) {
    if (const bool* b = std::get_if<bool>(&value)) return *b;
    if (const std::int64_t* i = std::get_if<std::int64_t>(&value)) return *i != 0;
    if (const double* d = std::get_if<double>(&value)) return *d != 0.0;
    // Words are checked first; any other string is true when its leading number truncates to
    // nonzero, so "2" is true but "0.5" and "no" are false.
    const std::string low = lowered(trimmed(std::get<std::string>(value)));
    if (low == "yes" || low == "true" || low == "y" || low == "t") return true;
    return integerOfString(low) != 0;
}

std::int64_t defaultsIntegerValue(const DefaultsValue& value) {
    if (const bool* b = std::get_if<bool>(&value)) return *b ? 1 : 0;
    if (const std::int64_t* i = std::get_if<std::int64_t>(&value)) return *i;
    if (const double* d = std::get_if<double>(&value)) return clampedDouble(*d);
    return integerOfString(std::get<std::string>(value));
}

std::optional<DefaultsValue> InMemoryDefaultsStore::objectForKey(const std::string& key) const {
    // Every access locks mutex_, so readers on other threads never see an entry half written.
    std::lock_guard lock(mutex_);
    auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    // Returns a copy, which stays valid after the lock is released and the entry changes.
    return it->second;
}

void InMemoryDefaultsStore::setObject(const std::string& key, const DefaultsValue& value) {
    std::lock_guard lock(mutex_);
    // Replaces any earlier value for the key.
    entries_[key] = value;
}

void InMemoryDefaultsStore::removeObjectForKey(const std::string& key) {
    std::lock_guard lock(mutex_);
    entries_.erase(key);
}

std::map<std::string, DefaultsValue> InMemoryDefaultsStore::entries() const {
    std::lock_guard lock(mutex_);
    // A snapshot copy of all entries taken under one lock, consistent at that moment.
    return entries_;
}

}  // namespace korvane
