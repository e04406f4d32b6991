// SPDX-License-Identifier: GPL-3.0-or-later
// korvane settings: the settings file of the windows, read and written by both.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "KorvaneProcess.h"
#include "settings-store/QSettingsDefaultsStore.h"
#include "settings/Preferences.h"

namespace korvane::test {
namespace {

class SettingsCommand : public ::testing::Test {
protected:
    KorvaneHome home;
};

// The name "confirmfiles" is matched whatever its case, and the first output line echoes the key
// as it is spelled in the table, with its new value.
TEST_F(SettingsCommand, ChangesAreWhatTheWindowsRead) {
    EXPECT_EQ(runKorvane(home, {"settings", "NumberOfWrites", "5"}).exitCode, 0);
    const Finished r = runKorvane(home, {"settings", "confirmfiles", "no"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.rfind("ConfirmFiles = no\n", 0), 0u) << r.out;

    // As the windows load them at start-up.
    desktop::QSettingsDefaultsStore store(home.settingsFile());
    // Loaded through the same store and Preferences the windows use, the file must equal the
    // factory defaults with exactly the two changed values; a stray extra entry would make the
    // comparison fail.
    Preferences windows(store);
    SettingsValues expected = SettingsValues::factoryDefaults();
    expected.set(SettingKey::NumberOfWrites, 5);
    expected.set(SettingKey::ConfirmFiles, 0);
    EXPECT_EQ(*windows.preferences(), expected);

    struct stat st {};
    ASSERT_EQ(::stat(home.settingsFile().c_str(), &st), 0);
    // Masking with 07777 keeps only the permission bits, so the file type bits of st_mode cannot
    // spoil the comparison with 0600.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(SettingsCommand, WhatTheWindowsSavedIsWhatItShowsAndTheirOwnEntriesStay) {
    {
        // As the windows save at termination, with the main window's frame beside the settings.
        desktop::QSettingsDefaultsStore store(home.settingsFile());
        // The windows save in this order: setDisplayedValue stages a value, commitDisplayedValues
        // applies the staged ones, saveDefaults writes them into the store, and sync flushes the
        // store to the file. The enclosing block destroys the store before korvane reads that
        // file.
        Preferences windows(store);
        windows.setDisplayedValue(SettingKey::DoE, 1);
        windows.setDisplayedValue(SettingKey::DoEPattern, 2);
        windows.commitDisplayedValues();
        windows.saveDefaults();
        store.setObject("My Window", std::string("10 10 800 600"));
        ASSERT_TRUE(store.sync().ok());
    }
    const Finished one = runKorvane(home, {"settings", "DoEPattern"});
    EXPECT_EQ(one.exitCode, 0);
    EXPECT_EQ(one.out.rfind("DoEPattern = 2 (zeros and ones (0x5555))\n", 0), 0u) << one.out;
    // The one-key view lists every position of the list, with a star on the current one.
    EXPECT_NE(one.out.find("  * 2   zeros and ones (0x5555)\n"), std::string::npos) << one.out;

    const Finished all = runKorvane(home, {"settings"});
    EXPECT_NE(all.out.find("\nDoE               yes  "), std::string::npos) << all.out;
    // Only the two entries the windows changed, DoE and DoEPattern, count as changed.
    EXPECT_EQ(occurrences(all.out, "(changed)"), 2u) << all.out;

    ASSERT_EQ(runKorvane(home, {"settings", "NSA", "on"}).exitCode, 0);
    desktop::QSettingsDefaultsStore store(home.settingsFile());
    EXPECT_TRUE(store.boolForKey("NSA"));
    EXPECT_TRUE(store.boolForKey("DoE"));
    // Writing NSA through korvane keeps the windows' DoE and also their own entry, which is not a
    // setting.
    EXPECT_EQ(store.objectForKey("My Window"), DefaultsValue(std::string("10 10 800 600")));
}

TEST_F(SettingsCommand, BadKeysAndValuesChangeNothing) {
    ASSERT_EQ(runKorvane(home, {"settings", "NumberOfWrites", "3"}).exitCode, 0);
    const std::string before = readFile(home.settingsFile());
    // NumberOfWrites 1 is refused because it is no position of that list; the other lines hold an
    // unknown key, a missing value, or a value of the wrong kind or range.
    const std::vector<std::vector<std::string>> lines{
        {"settings", "Bogus", "1"},
        {"settings", "Bogus"},
        {"settings", "NumberOfWrites", "1"},
        {"settings", "NumberOfWrites", "abc"},
        {"settings", "ConfirmFiles", "maybe"},
        {"settings", "OverwritePattern", "7"},
    };
    for (const auto& line : lines) {
        const Finished r = runKorvane(home, line);
        EXPECT_EQ(r.exitCode, 2) << line[1];
        EXPECT_EQ(r.err.rfind("korvane: '", 0), 0u) << r.err;
        // The file is compared byte for byte with its state before, so even a rewrite with the
        // same values would fail.
        EXPECT_EQ(readFile(home.settingsFile()), before) << line[1];
    }
}

TEST_F(SettingsCommand, ResetTakesEveryEntryOut) {
    ASSERT_EQ(runKorvane(home, {"settings", "NSA", "yes"}).exitCode, 0);
    ASSERT_EQ(runKorvane(home, {"settings", "OverwritePattern", "3"}).exitCode, 0);
    const Finished r = runKorvane(home, {"settings", "--reset"});
    EXPECT_EQ(r.exitCode, 0) << r.err;

    desktop::QSettingsDefaultsStore store(home.settingsFile());
    // A reset takes every table entry out of the file instead of writing the default values, so
    // afterwards nothing shows as changed.
    for (const auto& entry : kSettingTable)
        EXPECT_FALSE(store.contains(std::string(entry.name))) << entry.name;
    EXPECT_EQ(occurrences(runKorvane(home, {"settings"}).out, "(changed)"), 0u);
}

}  // namespace
}  // namespace korvane::test
