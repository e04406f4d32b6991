// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "cli/SettingsText.h"

namespace korvane::cli {
namespace {

struct ValueCase {
    SettingKey key;
    std::string text;
    // The expected stored value; for a refused text the test checks instead that the error message
    // names the key.
    std::optional<std::int64_t> value;  // nullopt: refused
};

// Yes/no keys take yes, no, on, off, true, false, 1 and 0 in any case, but not 2, an empty text or
// a misspelling. NumberOfWrites takes 0 and 2 to 16 but not 1, and no sign or trailing space.
// OverwritePattern takes 6 but not 1 or 7, and DoEPattern takes 1 and 3 but not 4.
TEST(SettingsText, ValuesAreCheckedAgainstTheKeysKindAndList) {
    const ValueCase rows[] = {
        {SettingKey::ActivityLog, "yes", 1},
        {SettingKey::ActivityLog, "NO", 0},
        {SettingKey::ConfirmFiles, "off", 0},
        {SettingKey::ConfirmFiles, "True", 1},
        {SettingKey::NSA, "1", 1},
        {SettingKey::NSA, "2", std::nullopt},
        {SettingKey::DoE, "", std::nullopt},
        {SettingKey::DoE, "yess", std::nullopt},
        {SettingKey::NumberOfWrites, "0", 0},
        {SettingKey::NumberOfWrites, "16", 16},
        {SettingKey::NumberOfWrites, "2", 2},
        {SettingKey::NumberOfWrites, "1", std::nullopt},
        {SettingKey::NumberOfWrites, "17", std::nullopt},
        {SettingKey::NumberOfWrites, "-1", std::nullopt},
        {SettingKey::NumberOfWrites, "3 ", std::nullopt},
        {SettingKey::NumberOfWrites, "yes", std::nullopt},
        {SettingKey::OverwritePattern, "6", 6},
        {SettingKey::OverwritePattern, "1", std::nullopt},
        {SettingKey::OverwritePattern, "7", std::nullopt},
        {SettingKey::DoEPattern, "3", 3},
        {SettingKey::DoEPattern, "1", 1},
        {SettingKey::DoEPattern, "4", std::nullopt},
    };
    for (const ValueCase& row : rows) {
        const auto parsed = parseSettingValue(row.key, row.text);
        const std::string where = std::string(settingEntry(row.key).name) + " '" + row.text + "'";
        // The assertion stops the test at the first row whose acceptance is wrong, so that value()
        // and error() below are only read from the matching side of the result.
        ASSERT_EQ(parsed.ok(), row.value.has_value()) << where;
        if (row.value) {
            EXPECT_EQ(parsed.value(), *row.value) << where;
        } else {
            EXPECT_NE(parsed.error().message.find(settingEntry(row.key).name), std::string::npos) << where;
        }
    }
}

// Names are matched whole, ignoring case only: a name with an extra letter and the empty name are
// both unknown.
TEST(SettingsText, KeysInAnyLetterCaseAndNothingElse) {
    EXPECT_EQ(settingKeyForName("NumberOfWrites"), SettingKey::NumberOfWrites);
    EXPECT_EQ(settingKeyForName("numberofwrites"), SettingKey::NumberOfWrites);
    EXPECT_EQ(settingKeyForName("DOE"), SettingKey::DoE);
    EXPECT_EQ(settingKeyForName("DoEPatterns"), std::nullopt);
    EXPECT_EQ(settingKeyForName(""), std::nullopt);
}

TEST(SettingsText, EveryListPositionAndStrayValueIsSpelledOut) {
    // A table entry without a description, or an Integer default that parseSettingValue itself
    // refuses, fails here, so a new key must come with both.
    for (const auto& entry : kSettingTable) {
        EXPECT_FALSE(settingDescription(entry.key).empty()) << entry.name;
        // The factory default of every list is one of its positions.
        if (entry.kind == SettingKind::Integer) {
            EXPECT_FALSE(valueMeaning(entry.key, entry.factoryDefault).empty()) << entry.name;
            EXPECT_TRUE(parseSettingValue(entry.key, std::to_string(entry.factoryDefault)).ok())
                << entry.name;
        }
    }
    // A stored value is a list position, not a pass count: position 12 reads as 15 passes.
    EXPECT_EQ(valueMeaning(SettingKey::NumberOfWrites, 12), "15 passes");
    EXPECT_EQ(valueMeaning(SettingKey::DoEPattern, 2), "zeros and ones (0x5555)");
    // Stored by another tool: what the overwrite plan makes of it.
    EXPECT_EQ(valueMeaning(SettingKey::NumberOfWrites, 1), "not a position of the list: 0 passes");
    EXPECT_EQ(valueMeaning(SettingKey::NumberOfWrites, 20), "not a position of the list: 19 passes");
    // valueText shows yes/no keys as words and Integer keys as their bare number.
    EXPECT_EQ(valueText(SettingKey::ConfirmSSD, 1), "yes");
    EXPECT_EQ(valueText(SettingKey::NumberOfWrites, 5), "5");
}

}  // namespace
}  // namespace korvane::cli
