// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/DefaultsStore.h"
#include "settings/Preferences.h"
#include "support/ParamNames.h"

namespace korvane {
namespace {

// With nothing stored, each setting reads its factory value, and a key that is no setting reads as
// nullopt.
TEST(Preferences, FreshUserReadsFactoryDefaults) {
    InMemoryDefaultsStore store;
    Preferences prefs(store);
    const std::pair<const char*, std::int64_t> expected[] = {
        {"ActivityLog", 0},
        {"ConfirmFreespace", 0},
        {"ConfirmFolders", 1},
        {"ConfirmFiles", 1},
        {"ConfirmSSD", 1},
        {"DoDSanitize", 0},
        {"NSA", 0},
        {"DoE", 0},
        {"LogFilenames", 0},
        {"DoEPattern", 0},
        {"NumberOfWrites", 0},
        {"OverwritePattern", 0},
    };
    for (const auto& [key, value] : expected) EXPECT_EQ(prefs.objectForKey(key), value) << key;
    EXPECT_EQ(prefs.objectForKey("NoSuchKey"), std::nullopt);
    EXPECT_TRUE(prefs.prefsConfirmFiles());
    EXPECT_TRUE(prefs.prefsConfirmSSD());
    EXPECT_FALSE(prefs.prefsDoDSanitize() || prefs.prefsNSA() || prefs.prefsDoE());
}

// Saving an unchanged set writes nothing; a displayed value reaches the store only after it is
// committed and saved, and only because it now differs from its default.
TEST(Preferences, SavingStoresOnlyWhatDiffersFromTheDefaults) {
    InMemoryDefaultsStore store;
    Preferences prefs(store);
    prefs.saveDefaults();
    EXPECT_TRUE(store.entries().empty());

    prefs.setDisplayedValue(SettingKey::NumberOfWrites, 5);
    prefs.commitDisplayedValues();
    prefs.saveDefaults();
    ASSERT_EQ(store.entries().size(), 1u);
    EXPECT_EQ(std::get<std::int64_t>(store.entries().at("NumberOfWrites")), 5);

    // Booleans are stored as booleans.
    prefs.setDisplayedValue(SettingKey::ConfirmFiles, 0);
    prefs.commitDisplayedValues();
    prefs.saveDefaults();
    // ConfirmFiles is read back with std::get<bool>, so the store must hold it as a boolean, not
    // as the integer 0.
    EXPECT_EQ(std::get<bool>(store.entries().at("ConfirmFiles")), false);
}

// Both stored entries equal their defaults, so they are read as usual but dropped at the next
// save.
TEST(Preferences, EntryEqualToDefaultIsReadAndRemovedAtNextSave) {
    InMemoryDefaultsStore store;
    store.setObject("ConfirmFolders", true);
    store.setObject("DoEPattern", std::int64_t{0});
    Preferences prefs(store);
    EXPECT_EQ(prefs.value(SettingKey::ConfirmFolders), 1);
    prefs.saveDefaults();
    EXPECT_TRUE(store.entries().empty());
}

// Reverting resets the displayed values to the factory set and calls the refresh hook once; the
// save that follows removes every settings key, going from 3 entries to 1, and keeps the foreign
// one.
TEST(Preferences, RevertToDefaultThenSaveRemovesEveryEntry) {
    InMemoryDefaultsStore store;
    store.setObject("ActivityLog", true);
    store.setObject("NumberOfWrites", std::int64_t{12});
    store.setObject("FreespaceScheduleDictLikeForeignKey", std::string("kept"));
    Preferences prefs(store);
    int refreshed = 0;
    prefs.setViewRefreshHook([&] { ++refreshed; });
    prefs.revertToDefault();
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(prefs.displayedValues(), SettingsValues::factoryDefaults());
    EXPECT_EQ(store.entries().size(), 3u) << "the store is untouched until the next save";
    prefs.saveDefaults();
    EXPECT_EQ(store.entries().size(), 1u) << "only keys that are not settings survive";
}

// revert drops the uncommitted displayed value, and prefsNSA still reads the committed false.
TEST(Preferences, DiscardAndRevertRestoreTheCommittedValues) {
    InMemoryDefaultsStore store;
    Preferences prefs(store);
    prefs.setDisplayedValue(SettingKey::NSA, 1);
    prefs.revert();
    EXPECT_EQ(prefs.displayedValues().get(SettingKey::NSA), 0);
    EXPECT_FALSE(prefs.prefsNSA());
}

// Foreign entries (another tool, a hand-edited file) read as the store's typed getters read them.
struct ForeignCase {
    const char* key;
    DefaultsValue stored;
    // The integer objectForKey must return for the stored value.
    std::int64_t expected;
};
class ForeignEntries : public ::testing::TestWithParam<ForeignCase> {};

TEST_P(ForeignEntries, ReadAsTypedGetterWouldWithoutCrashing) {
    InMemoryDefaultsStore store;
    store.setObject(GetParam().key, GetParam().stored);
    Preferences prefs(store);
    EXPECT_EQ(prefs.objectForKey(GetParam().key), GetParam().expected);
}

// Text reads 1 only for "YES" or "true" and 0 otherwise; a nonzero integer on a boolean key reads
// 1; " 3.9 " truncates to 3; 1e300 clamps to INT64_MAX; rows are named by index and key because
// keys repeat.
INSTANTIATE_TEST_SUITE_P(Table, ForeignEntries,
                         ::testing::Values(ForeignCase{"ActivityLog", std::string("YES"), 1},
                                           ForeignCase{"ActivityLog", std::string("true"), 1},
                                           ForeignCase{"ActivityLog", std::string("NO"), 0},
                                           ForeignCase{"ActivityLog", std::string("maybe"), 0},
                                           ForeignCase{"ConfirmFiles", std::string(""), 0},
                                           ForeignCase{"DoE", std::int64_t{7}, 1}, ForeignCase{"DoE", 0.0, 0},
                                           ForeignCase{"NumberOfWrites", std::string("12"), 12},
                                           ForeignCase{"NumberOfWrites", std::string(" 3.9 "), 3},
                                           ForeignCase{"NumberOfWrites", std::string("x"), 0},
                                           ForeignCase{"NumberOfWrites", true, 1},
                                           ForeignCase{"OverwritePattern", 4.7, 4},
                                           ForeignCase{"OverwritePattern", 1e300, INT64_MAX},
                                           ForeignCase{"DoEPattern", std::int64_t{-2}, -2}),
                         [](const auto& row) { return korvane::test::rowName(row.index, row.param.key); });

// The main thread commits while a second thread keeps taking snapshots; nothing else is run
// between them.
TEST(Preferences, ReadersSeeWholeSnapshotsWhileTheMainThreadCommits) {
    InMemoryDefaultsStore store;
    Preferences prefs(store);
    std::atomic<bool> stop{false};
    std::atomic<long> torn{0};
    // Each commit changes two keys together; a reader must never see one without the other.
    std::thread reader([&] {
        while (!stop) {
            SettingsSnapshot s = prefs.preferences();
            // Both keys are set to the same i % 7 before each commit, so unequal values would mean
            // a snapshot mixing two commits.
            if (s->get(SettingKey::NumberOfWrites) != s->get(SettingKey::OverwritePattern)) ++torn;
        }
    });
    for (int i = 0; i < 20000; ++i) {
        prefs.setDisplayedValue(SettingKey::NumberOfWrites, i % 7);
        prefs.setDisplayedValue(SettingKey::OverwritePattern, i % 7);
        prefs.commitDisplayedValues();
    }
    stop = true;
    reader.join();
    EXPECT_EQ(torn, 0);
}

}  // namespace
}  // namespace korvane
