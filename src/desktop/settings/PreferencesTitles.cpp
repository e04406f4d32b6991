// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/settings/PreferencesTitles.h"

namespace korvane::desktop {

// Every key has a case, so the closing empty return is reached only for a value outside the
// enumeration.
QString preferenceTitle(SettingKey key) {
    switch (key) {
        case SettingKey::ActivityLog:
            return QStringLiteral("Keep an activity log");
        case SettingKey::ConfirmFreespace:
            return QStringLiteral("Confirm before shredding free space");
        case SettingKey::ConfirmFolders:
            return QStringLiteral("Confirm before shredding folders");
        case SettingKey::ConfirmFiles:
            return QStringLiteral("Confirm before shredding files");
        case SettingKey::ConfirmSSD:
            return QStringLiteral("Warn before shredding items on a solid-state disk");
        case SettingKey::DoDSanitize:
            return QStringLiteral("DoD Sanitize");
        case SettingKey::NSA:
            return QStringLiteral("NSA");
        case SettingKey::DoE:
            return QStringLiteral("DoE");
        case SettingKey::LogFilenames:
            return QStringLiteral("Log every file name change");
        case SettingKey::DoEPattern:
            return QStringLiteral("DoE final pattern:");
        case SettingKey::NumberOfWrites:
            return QStringLiteral("Number of writes:");
        case SettingKey::OverwritePattern:
            return QStringLiteral("Overwrite pattern:");
    }
    return {};
}

// Only eight keys have help text; the rest, such as ActivityLog and the first three confirmations,
// return an empty string and so get no tool tip.
QString preferenceToolTip(SettingKey key) {
    switch (key) {
        case SettingKey::DoDSanitize:
            return QStringLiteral("At least 3 passes a chunk, ending with 0x55, 0xAA and random data");
        case SettingKey::NSA:
            return QStringLiteral("At least 3 passes a chunk, ending with two random passes and zeros");
        case SettingKey::DoE:
            return QStringLiteral(
                "At least 3 passes a chunk, ending with two random passes and the DoE final pattern");
        case SettingKey::DoEPattern:
            return QStringLiteral("What the last pass writes when DoE is on");
        case SettingKey::NumberOfWrites:
            return QStringLiteral(
                "How many times every part of a file is overwritten; the standards may add passes");
        case SettingKey::OverwritePattern:
            return QStringLiteral(
                "What the passes write: Dovrel and Random write fresh random data every pass, the others a "
                "fixed byte");
        case SettingKey::LogFilenames:
            return QStringLiteral(
                "Also log every random name an item passes through (with the activity log on)");
        case SettingKey::ConfirmSSD:
            return QStringLiteral("A solid-state disk may keep copies of overwritten data out of reach");
        default:
            return {};
    }
}

namespace {

// Position 1 of the writes and pattern lists names no count and no pattern of its own (the plan
// would give one pass, or write whatever the buffer last held): nobody should pick it.
QStringList numberOfWritesEntries() {
    // Positions here are the stored values: 0 is the random choice, 1 the null separator, 2 "1
    // pass", 3 to 11 two to ten passes. Seventeen entries in all.
    QStringList entries{QStringLiteral("Random, 1 to 4 passes"), QString()};
    entries << QStringLiteral("1 pass");
    for (int passes = 2; passes <= 10; ++passes) entries << QStringLiteral("%1 passes").arg(passes);
    // Above ten passes the list steps by five: 15, 20, 25, 30 and 35 take positions 12 to 16.
    for (int passes = 15; passes <= 35; passes += 5) entries << QStringLiteral("%1 passes").arg(passes);
    return entries;
}

QStringList overwritePatternEntries() {
    // As in the writes list, the null string at position 1 becomes a separator, so Random is 2 and
    // the four fixed patterns are 3 to 6.
    return {QStringLiteral("Random (Dovrel)"),
            QString(),
            QStringLiteral("Random"),
            QStringLiteral("Zeros (0x0000)"),
            QStringLiteral("Ones (0xFFFF)"),
            QStringLiteral("Zeros and Ones (0x5555)"),
            QStringLiteral("Ones and Zeros (0xAAAA)")};
}

// This list has no separator: its four patterns take positions 0 to 3 directly.
QStringList doePatternEntries() {
    return {QStringLiteral("Zeros (0x0000)"), QStringLiteral("Ones (0xFFFF)"),
            QStringLiteral("Zeros and Ones (0x5555)"), QStringLiteral("Ones and Zeros (0xAAAA)")};
}

}  // namespace

// Keys that are not lists get an empty list; buildControls() asks only for settings that are not
// Boolean.
QStringList listEntries(SettingKey key) {
    switch (key) {
        case SettingKey::DoEPattern:
            return doePatternEntries();
        case SettingKey::NumberOfWrites:
            return numberOfWritesEntries();
        case SettingKey::OverwritePattern:
            return overwritePatternEntries();
        default:
            return {};
    }
}

}  // namespace korvane::desktop
