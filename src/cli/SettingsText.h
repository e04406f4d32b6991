// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The twelve settings in words: what each one does, what the positions of the three lists
// mean, and the values a user may type for each.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/Result.h"
#include "settings/Preferences.h"
#include "settings/SettingKey.h"

namespace korvane::cli {

struct ListPosition {
    std::int64_t index;
    std::string_view meaning;
};

// What the setting does, in one line.
std::string_view settingDescription(SettingKey key);
// The positions a list offers, in order; empty for a switch. Position 1 of "NumberOfWrites" and
// "OverwritePattern" is not offered: it carries no count or pattern of its own (it would leave
// files unwritten, or write whatever the buffer last held).
std::span<const ListPosition> listPositions(SettingKey key);

// "yes" or "no" for a switch, the position in decimal for a list.
std::string valueText(SettingKey key, std::int64_t value);
// The meaning of a list position, or of a value another tool stored that no position has.
// Empty for a switch.
std::string valueMeaning(SettingKey key, std::int64_t value);

// The settings a run uses, in words, for --verbose: "passes per chunk: 3 passes; pattern: zeros
// (0x0000); standards: none".
std::string runSettingsText(const SettingsValues& settings);

// A setting's key in any letter case ("numberofwrites" is "NumberOfWrites").
std::optional<SettingKey> settingKeyForName(std::string_view name);
// A switch takes yes/no, true/false, on/off, 1/0 in any letter case; a list takes one of its
// positions in decimal. The error says what the key would take.
Result<std::int64_t> parseSettingValue(SettingKey key, std::string_view text);

}  // namespace korvane::cli
