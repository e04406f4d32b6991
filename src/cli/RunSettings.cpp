// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/RunSettings.h"

#include <utility>

#include "cli/SettingsText.h"

namespace korvane::cli {

// Only positions whose meaning is a count followed by " passes" or " pass" qualify. The count is
// compared as text, so "15" matches "15 passes" but "015" does not. The error lists the counts
// found in list order.
Result<std::int64_t> numberOfWritesForPasses(const std::string& passes) {
    std::string offered;
    for (const ListPosition& p : listPositions(SettingKey::NumberOfWrites)) {
        const std::string_view meaning = p.meaning;
        const auto blank = meaning.find(' ');
        // Positions whose meaning is a count of passes ("15 passes"); the random count has none.
        if (blank == std::string_view::npos) continue;
        if (meaning.substr(blank) != " passes" && meaning.substr(blank) != " pass") continue;
        const std::string_view count = meaning.substr(0, blank);
        if (count == passes) return p.index;
        offered += (offered.empty() ? "" : ", ") + std::string(count);
    }
    return Error{0, "'--passes' takes one of " + offered + " (not '" + passes + "')"};
}

Status applyRunSettings(const std::vector<std::string>& sets, const std::optional<std::string>& passes,
                        Preferences& preferences) {
    // Every override is parsed into values before any of them is set, so one wrong --set or
    // --passes leaves the preferences untouched.
    std::vector<std::pair<SettingKey, std::int64_t>> values;
    for (const std::string& set : sets) {
        const auto equals = set.find('=');
        const std::string name = set.substr(0, equals);
        const auto key = settingKeyForName(name);
        if (!key)
            return Error{0, "'--set': no setting is called '" + name + "' (korvane settings lists them)"};
        const auto value = parseSettingValue(*key, std::string_view(set).substr(equals + 1));
        if (!value) return Error{0, "'--set " + set + "': " + value.error().message};
        values.emplace_back(*key, value.value());
    }
    if (passes) {
        const auto position = numberOfWritesForPasses(*passes);
        if (!position) return position.error();
        values.emplace_back(SettingKey::NumberOfWrites, position.value());
    }
    // With no overrides, nothing is set and nothing is committed.
    if (values.empty()) return {};
    // Values are set in order, so a later value for the same key wins, and --passes, which is
    // appended last, overrides a NumberOfWrites from --set. The commit happens once for all of
    // them.
    for (const auto& [key, value] : values) preferences.setDisplayedValue(key, value);
    preferences.commitDisplayedValues();
    return {};
}

}  // namespace korvane::cli
