// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/SettingsText.h"

#include <array>
#include <cctype>
#include <charconv>

namespace korvane::cli {
namespace {

// Position 1 is left out; positions 2 to 11 give one pass fewer than the position, and 12 to 16 go
// up in fives from 15 to 35 passes.
constexpr std::array<ListPosition, 16> kNumberOfWrites{{
    {0, "a random count from 1 to 4, drawn afresh for every chunk"},
    {2, "1 pass"},
    {3, "2 passes"},
    {4, "3 passes"},
    {5, "4 passes"},
    {6, "5 passes"},
    {7, "6 passes"},
    {8, "7 passes"},
    {9, "8 passes"},
    {10, "9 passes"},
    {11, "10 passes"},
    {12, "15 passes"},
    {13, "20 passes"},
    {14, "25 passes"},
    {15, "30 passes"},
    {16, "35 passes"},
}};

// Position 1 is left out here too, so the list runs 0 and then 2 to 6.
constexpr std::array<ListPosition, 6> kOverwritePattern{{
    {0, "random data, refilled before every pass; the factory setting"},
    {2, "random data, refilled before every pass, as 0"},
    {3, "zeros (0x0000)"},
    {4, "ones (0xFFFF)"},
    {5, "zeros and ones (0x5555)"},
    {6, "ones and zeros (0xAAAA)"},
}};

// Unlike the other two lists, this one starts at 0 and has no gap: 0 to 3.
constexpr std::array<ListPosition, 4> kDoEPattern{{
    {0, "zeros (0x0000)"},
    {1, "ones (0xFFFF)"},
    {2, "zeros and ones (0x5555)"},
    {3, "ones and zeros (0xAAAA)"},
}};

// Each byte goes through unsigned char because std::tolower is undefined for negative values other
// than EOF.
std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// What the overwrite plan makes of a value that is no position of its list.
std::string offListMeaning(SettingKey key, std::int64_t value) {
    switch (key) {
        case SettingKey::NumberOfWrites: {
            // Follows the same rule as the table: 13 gives 12, then 5*12-40 = 20 passes; 17 gives
            // 16, which is above 15 and stays 16; 1 or a negative value gives 0.
            std::int64_t passes = value - 1;
            if (passes >= 11 && passes <= 15) passes = 5 * passes - 40;
            return "not a position of the list: " + std::to_string(passes < 0 ? 0 : passes) + " passes";
        }
        case SettingKey::OverwritePattern:
            return "not a position of the list: the buffer is not refilled";
        case SettingKey::DoEPattern:
            return "not a position of the list: zeros (0x0000)";
        default:
            return {};
    }
}

}  // namespace

// Every key has a case; the empty view after the switch is returned only for a value outside the
// enumeration.
std::string_view settingDescription(SettingKey key) {
    switch (key) {
        case SettingKey::ActivityLog:
            return "Keep the activity log";
        case SettingKey::ConfirmFreespace:
            return "Ask before the free space of a volume is shredded";
        case SettingKey::ConfirmFolders:
            return "Ask before a folder is shredded";
        case SettingKey::ConfirmFiles:
            return "Ask before a file is shredded";
        case SettingKey::ConfirmSSD:
            return "Warn before an item on a solid-state disk is shredded";
        case SettingKey::DoDSanitize:
            return "Apply the DoD Sanitize pass sequence";
        case SettingKey::NSA:
            return "Apply the NSA pass sequence";
        case SettingKey::DoE:
            return "Apply the DoE pass sequence, ending with DoEPattern";
        case SettingKey::LogFilenames:
            return "Also log every rename while names are shredded (needs ActivityLog)";
        case SettingKey::DoEPattern:
            return "Final pattern of the DoE sequence";
        case SettingKey::NumberOfWrites:
            return "Number of overwrite passes per chunk";
        case SettingKey::OverwritePattern:
            return "Data written by the ordinary passes";
    }
    return {};
}

// Only the three list settings have positions; each switch gets an empty span.
std::span<const ListPosition> listPositions(SettingKey key) {
    switch (key) {
        case SettingKey::NumberOfWrites:
            return kNumberOfWrites;
        case SettingKey::OverwritePattern:
            return kOverwritePattern;
        case SettingKey::DoEPattern:
            return kDoEPattern;
        default:
            return {};
    }
}

std::string valueText(SettingKey key, std::int64_t value) {
    // Any nonzero stored value of a switch reads as "yes".
    if (settingEntry(key).kind == SettingKind::Boolean) return value != 0 ? "yes" : "no";
    return std::to_string(value);
}

std::string valueMeaning(SettingKey key, std::int64_t value) {
    if (settingEntry(key).kind == SettingKind::Boolean) return {};
    // Returns the meaning of the first position equal to the value; only values no position has
    // reach the fallback below.
    for (const auto& p : listPositions(key))
        if (p.index == value) return std::string(p.meaning);
    return offListMeaning(key, value);
}

// Both sides are lowered before they are compared, so "NUMBEROFWRITES" and "numberofwrites" find
// the same key; the table is searched in order.
std::optional<SettingKey> settingKeyForName(std::string_view name) {
    const std::string wanted = lowered(name);
    for (const auto& entry : kSettingTable)
        if (lowered(entry.name) == wanted) return entry.key;
    return std::nullopt;
}

Result<std::int64_t> parseSettingValue(SettingKey key, std::string_view text) {
    const std::string name(settingEntry(key).name);
    if (settingEntry(key).kind == SettingKind::Boolean) {
        const std::string v = lowered(text);
        // The words are compared after lowering, so "Yes" and "ON" are accepted; any other text is
        // an error.
        if (v == "yes" || v == "true" || v == "on" || v == "1") return std::int64_t{1};
        if (v == "no" || v == "false" || v == "off" || v == "0") return std::int64_t{0};
        return Error{0, "'" + std::string(text) + "' is not a value of " + name + ": give yes or no"};
    }
    // Counts as a number only if from_chars reads the whole non-empty text, so "3 ", "+3" and
    // "0x3" are rejected.
    std::int64_t value = -1;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    const bool number = ec == std::errc() && end == text.data() + text.size() && !text.empty();
    std::string positions;
    // One pass both looks for the value and gathers every position for the error, so typing "1"
    // for NumberOfWrites is refused with "give one of 0, 2, 3, …, 16".
    for (const auto& p : listPositions(key)) {
        if (number && p.index == value) return value;
        positions += (positions.empty() ? "" : ", ") + std::to_string(p.index);
    }
    return Error{0, "'" + std::string(text) + "' is not a position of " + name + ": give one of " +
                        positions + " (korvane settings " + name + " lists them)"};
}

std::string runSettingsText(const SettingsValues& settings) {
    std::string standards;
    // Joins the names with ", ", adding no separator before the first.
    auto add = [&standards](const std::string& name) { standards += (standards.empty() ? "" : ", ") + name; };
    if (settings.flag(SettingKey::DoDSanitize)) add("DoD Sanitize");
    if (settings.flag(SettingKey::NSA)) add("NSA");
    // DoE is the only standard that also names its last pass, taken from DoEPattern.
    if (settings.flag(SettingKey::DoE)) {
        add("DoE, its last pass " +
            valueMeaning(SettingKey::DoEPattern, settings.get(SettingKey::DoEPattern)));
    }
    // Meanings come from valueMeaning, so a stored value that is no position shows its off-list
    // meaning here as well.
    return "passes per chunk: " +
           valueMeaning(SettingKey::NumberOfWrites, settings.get(SettingKey::NumberOfWrites)) +
           "; pattern: " +
           valueMeaning(SettingKey::OverwritePattern, settings.get(SettingKey::OverwritePattern)) +
           "; standards: " +
           (standards.empty() ? std::string("none") : standards + " (their pass sequences apply)");
}

}  // namespace korvane::cli
