// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The twelve user settings: one table holds each key's literal, kind and factory default;
// no other code repeats a default.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace korvane {

enum class SettingKey : std::size_t {
    ActivityLog,
    ConfirmFreespace,
    ConfirmFolders,
    ConfirmFiles,
    ConfirmSSD,
    DoDSanitize,
    NSA,
    DoE,
    LogFilenames,
    DoEPattern,
    NumberOfWrites,
    OverwritePattern,
};
inline constexpr std::size_t kSettingCount = 12;

enum class SettingKind { Boolean, Integer };

struct SettingEntry {
    SettingKey key;
    std::string_view name;  // the literal used in memory and in the store
    SettingKind kind;
    std::int64_t factoryDefault;
};

// In the order of the settings table: loading and saving walk it in this order.
inline constexpr std::array<SettingEntry, kSettingCount> kSettingTable{{
    {SettingKey::ActivityLog, "ActivityLog", SettingKind::Boolean, 0},
    {SettingKey::ConfirmFreespace, "ConfirmFreespace", SettingKind::Boolean, 0},
    {SettingKey::ConfirmFolders, "ConfirmFolders", SettingKind::Boolean, 1},
    {SettingKey::ConfirmFiles, "ConfirmFiles", SettingKind::Boolean, 1},
    {SettingKey::ConfirmSSD, "ConfirmSSD", SettingKind::Boolean, 1},
    {SettingKey::DoDSanitize, "DoDSanitize", SettingKind::Boolean, 0},
    {SettingKey::NSA, "NSA", SettingKind::Boolean, 0},
    {SettingKey::DoE, "DoE", SettingKind::Boolean, 0},
    {SettingKey::LogFilenames, "LogFilenames", SettingKind::Boolean, 0},
    {SettingKey::DoEPattern, "DoEPattern", SettingKind::Integer, 0},
    {SettingKey::NumberOfWrites, "NumberOfWrites", SettingKind::Integer, 0},
    {SettingKey::OverwritePattern, "OverwritePattern", SettingKind::Integer, 0},
}};

constexpr const SettingEntry& settingEntry(SettingKey key) {
    return kSettingTable[static_cast<std::size_t>(key)];
}

constexpr std::optional<SettingKey> settingKeyNamed(std::string_view name) {
    for (const auto& s : kSettingTable)
        if (s.name == name) return s.key;
    return std::nullopt;
}

}  // namespace korvane
