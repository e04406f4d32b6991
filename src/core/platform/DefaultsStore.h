// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The user's stored defaults: a key-value store whose entries may have been written by another
// tool, so every reader asks for the type it needs and gets the store's typed reading of
// whatever is there (a foreign entry never crashes a reader).

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

namespace korvane {

using DefaultsValue = std::variant<bool, std::int64_t, double, std::string>;

// Typed readings of a stored entry, as a defaults store's typed getters convert them:
// booleans from numbers (non-zero), from "YES"/"true"/"1" style strings; integers from
// booleans, truncated doubles and numeric strings. Anything unconvertible reads as false / 0.
bool defaultsBoolValue(const DefaultsValue& value);
std::int64_t defaultsIntegerValue(const DefaultsValue& value);

class DefaultsStore {
public:
    virtual ~DefaultsStore() = default;
    virtual std::optional<DefaultsValue> objectForKey(const std::string& key) const = 0;
    virtual void setObject(const std::string& key, const DefaultsValue& value) = 0;
    virtual void removeObjectForKey(const std::string& key) = 0;

    bool contains(const std::string& key) const { return objectForKey(key).has_value(); }
    bool boolForKey(const std::string& key) const {
        auto v = objectForKey(key);
        return v && defaultsBoolValue(*v);
    }
    std::int64_t integerForKey(const std::string& key) const {
        auto v = objectForKey(key);
        return v ? defaultsIntegerValue(*v) : 0;
    }
};

// Held in memory only: for tests and for front ends that must not touch the user's file.
class InMemoryDefaultsStore final : public DefaultsStore {
public:
    std::optional<DefaultsValue> objectForKey(const std::string& key) const override;
    void setObject(const std::string& key, const DefaultsValue& value) override;
    void removeObjectForKey(const std::string& key) override;
    std::map<std::string, DefaultsValue> entries() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, DefaultsValue> entries_;
};

}  // namespace korvane
