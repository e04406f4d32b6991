// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QtTest/QTest>
#include <cstdlib>
#include <map>

#include "settings-store/QSettingsDefaultsStore.h"
#include "settings-store/SettingsLocation.h"
#include "settings/Preferences.h"
#include "support/TempDir.h"

namespace korvane::desktop {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

// Keeps only the permission, setuid, setgid and sticky bits; gives 0 when the path is missing, and
// lstat reports a symlink itself rather than its target.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

TEST(SettingsLocation, FollowsXdgConfigHomeOnlyWhenAbsolute) {
    struct Row {
        std::optional<std::string> xdgConfigHome;
        std::string expected;
    };
    // XDG_CONFIG_HOME counts only when it is set, non-empty and absolute; an empty or relative
    // value falls back to HOME plus .config.
    const Row rows[] = {
        {std::nullopt, "/home/u/.config/Korvane/Korvane X.ini"},
        {"/cfg", "/cfg/Korvane/Korvane X.ini"},
        {"", "/home/u/.config/Korvane/Korvane X.ini"},
        {"relative/dir", "/home/u/.config/Korvane/Korvane X.ini"},
    };
    for (const Row& row : rows) {
        // Captures row by reference, so each pass of the loop sees its own row's XDG_CONFIG_HOME.
        EnvironmentLookup env = [&](const std::string& name) -> std::optional<std::string> {
            if (name == "HOME") return "/home/u";
            if (name == "XDG_CONFIG_HOME") return row.xdgConfigHome;
            return std::nullopt;
        };
        EXPECT_EQ(settingsFilePath(env), row.expected) << row.xdgConfigHome.value_or("(unset)");
    }
}

// Each test gets its own XDG_CONFIG_HOME, under which nothing exists yet.
class QSettingsDefaultsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The old value is saved so TearDown can put it back or unset it; the path is worked out
        // only after setenv, so it lies under this test's configHome.
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) saved_ = old;
        ::setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
        path = settingsFilePath(processEnvironment()).value();
    }
    void TearDown() override {
        if (saved_)
            ::setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }

    TempDir dir;
    // Declared after dir, so it is initialised once dir exists; moving it above dir would read dir
    // before dir is constructed.
    const std::string configHome = dir / "config";
    std::string path;

private:
    std::optional<std::string> saved_;
};

TEST_F(QSettingsDefaultsStoreTest, SettingsSurviveARestartAndOnlyChangesAreStored) {
    {
        QSettingsDefaultsStore store(path);
        Preferences prefs(store);
        prefs.setDisplayedValue(SettingKey::NumberOfWrites, 5);
        prefs.setDisplayedValue(SettingKey::ConfirmFiles, 0);
        prefs.setDisplayedValue(SettingKey::ActivityLog, 1);
        prefs.commitDisplayedValues();
        // Three values are committed and saved, and the file check below expects exactly those
        // three keys, so untouched settings such as ConfirmFolders are not written.
        prefs.saveDefaults();
    }  // the store syncs as it goes
    EXPECT_EQ(path, configHome + "/Korvane/Korvane X.ini");

    // Booleans as booleans and integers as integers, and nothing else.
    EXPECT_EQ(readFile(path), "[General]\nActivityLog=true\nConfirmFiles=false\nNumberOfWrites=5\n");

    QSettingsDefaultsStore store(path);
    // ConfirmFolders is absent from the file, yet its flag reads true below, so that value comes
    // from Preferences' own default.
    EXPECT_FALSE(store.contains("ConfirmFolders"));
    Preferences prefs(store);
    EXPECT_EQ(prefs.value(SettingKey::NumberOfWrites), 5);
    EXPECT_FALSE(prefs.prefsConfirmFiles());
    EXPECT_TRUE(prefs.flag(SettingKey::ActivityLog));
    EXPECT_TRUE(prefs.flag(SettingKey::ConfirmFolders));

    // Reverting everything and saving again leaves no setting away from its default, so no name
    // from kSettingTable may remain in the file.
    prefs.revertToDefault();
    prefs.saveDefaults();
    ASSERT_TRUE(store.sync().ok());
    const std::string text = readFile(path);
    for (const auto& entry : kSettingTable) EXPECT_EQ(text.find(entry.name), std::string::npos) << text;
}

// Another program (korvane settings, korvane schedule set) replaces the file while this store
// has it open, as QSettings writes it: a new file renamed over the old one.
TEST_F(QSettingsDefaultsStoreTest, SyncTakesWhatAnotherProgramWroteMeanwhile) {
    QSettingsDefaultsStore store(path);
    store.setObject("Mine", std::int64_t{1});
    store.setObject("Theirs", std::int64_t{1});
    ASSERT_TRUE(store.sync().ok());
    // The text is written beside the file and renamed over it, so the store's file is replaced by
    // a new inode rather than edited in place.
    const auto replace = [&](const std::string& text) {
        writeFile(path + ".new", text);
        ASSERT_EQ(::rename((path + ".new").c_str(), path.c_str()), 0);
    };

    // With nothing of its own to write.
    replace("[General]\nMine=1\nTheirs=22\n");
    // A sync with no pending change must still reread the file: Theirs goes from 1 to 22.
    ASSERT_TRUE(store.sync().ok());
    EXPECT_EQ(defaultsIntegerValue(*store.objectForKey("Theirs")), 22);

    // With a change of its own, which is written beside theirs.
    store.setObject("Mine", std::int64_t{2});
    replace("[General]\nMine=1\nTheirs=333\n");
    // Mine=2, set locally, meets Theirs=333 from disk; the written file keeps both, and Mine is 2,
    // not the 1 the other program wrote.
    ASSERT_TRUE(store.sync().ok());
    EXPECT_EQ(defaultsIntegerValue(*store.objectForKey("Theirs")), 333);
    EXPECT_EQ(readFile(path), "[General]\nMine=2\nTheirs=333\n");
}

TEST_F(QSettingsDefaultsStoreTest, ValuesSetInThisProcessComeBackTyped) {
    QSettingsDefaultsStore store(path);
    const std::map<std::string, DefaultsValue> values = {
        {"Flag", true}, {"Count", std::int64_t{-12}}, {"Ratio", 2.5}, {"Name", std::string("a, \"b\" = c")}};
    for (const auto& [key, value] : values) store.setObject(key, value);
    for (const auto& [key, value] : values) EXPECT_EQ(store.objectForKey(key), value) << key;
    store.removeObjectForKey("Count");
    EXPECT_FALSE(store.contains("Count"));
    ASSERT_TRUE(store.sync().ok());

    const std::string text = readFile(path);
    EXPECT_NE(text.find("Flag=true\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Ratio=2.5\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Count"), std::string::npos) << text;
    QSettingsDefaultsStore reread(path);
    EXPECT_EQ(reread.objectForKey("Name"), DefaultsValue(std::string("a, \"b\" = c")));
}

TEST_F(QSettingsDefaultsStoreTest, FileAndTheFoldersMadeForItAreOwnerOnlyWhateverTheUmask) {
    // With umask 0 nothing is masked away, so 0600 and 0700 can come only from the store itself;
    // the old mask is restored afterwards.
    const mode_t oldMask = ::umask(0);
    {
        QSettingsDefaultsStore store(path);
        EXPECT_FALSE(test::exists(configHome)) << "nothing is made before a change is synced";
        store.setObject("NSA", true);
        ASSERT_TRUE(store.sync().ok());
        EXPECT_EQ(modeOf(path), 0600u);
        store.setObject("DoE", true);  // a second write replaces the file
        ASSERT_TRUE(store.sync().ok());
        EXPECT_EQ(modeOf(path), 0600u);
    }
    ::umask(oldMask);
    // Both the config home and the Korvane folder under it were made by the store's sync, so both
    // must be owner-only.
    EXPECT_EQ(modeOf(configHome), 0700u);
    EXPECT_EQ(modeOf(configHome + "/Korvane"), 0700u);
}

TEST_F(QSettingsDefaultsStoreTest, AFileOthersCouldReadIsTightened) {
    // Everything exists beforehand with modes that others can read; only opening the store, with
    // no write, is expected to change the file's mode.
    ASSERT_EQ(::mkdir(configHome.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((configHome + "/Korvane").c_str(), 0755), 0);
    writeFile(path, "[General]\nNSA=true\n");
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    QSettingsDefaultsStore store(path);
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_TRUE(store.boolForKey("NSA"));
    EXPECT_EQ(modeOf(configHome + "/Korvane"), 0755u) << "an existing folder is the user's own business";
}

TEST_F(QSettingsDefaultsStoreTest, QtsOwnSyncFromTheEventLoopKeepsTheFileOwnerOnly) {
    QSettingsDefaultsStore store(path);
    store.setObject("DoDSanitize", true);
    // There is no explicit sync here: QTest::qWaitFor spins the event loop, by default for up to 5
    // seconds, until QSettings' own deferred write puts the key in the file.
    ASSERT_TRUE(QTest::qWaitFor([&] { return readFile(path).find("DoDSanitize") != std::string::npos; }));
    EXPECT_EQ(modeOf(path), 0600u);
}

TEST_F(QSettingsDefaultsStoreTest, ForeignEntriesReadWithoutCrashing) {
    struct Row {
        const char* key;
        const char* raw;  // as another tool or a person wrote it
        bool asBool;
        std::int64_t asInteger;
    };
    // Worked cases: 3.9 reads as integer 3, -4abc as -4, @ByteArray(12) as 12, and @Rect or a
    // broken @Variant as false and 0.
    const Row rows[] = {
        {"Yes", "yes", true, 1},
        {"Seven", "7", true, 7},
        {"Zero", "0", false, 0},
        {"False", "false", false, 0},
        {"Fraction", "3.9", true, 3},
        {"LeadingNumber", "-4abc", true, -4},
        {"Empty", "", false, 0},
        {"Quoted", "\"1, 2\"", true, 1},
        {"List", "1, 2", true, 1},
        {"Rect", "@Rect(1 2 3 4)", false, 0},
        {"BrokenVariant", "@Variant(\\0\\0\\0)", false, 0},
        {"Bytes", "@ByteArray(12)", true, 12},
    };
    // A line with no equals sign must be skipped, and Seven=8 under another group must not
    // override Seven=7 under General.
    std::string ini = "[General]\nthis line means nothing\n";
    for (const Row& row : rows) ini += std::string(row.key) + "=" + row.raw + "\n";
    ini += "[Other Group]\nSeven=8\n";
    ::mkdir(configHome.c_str(), 0700);
    ::mkdir((configHome + "/Korvane").c_str(), 0700);
    writeFile(path, ini);

    QSettingsDefaultsStore store(path);
    for (const Row& row : rows) {
        ASSERT_TRUE(store.contains(row.key)) << row.key;
        EXPECT_EQ(store.boolForKey(row.key), row.asBool) << row.key;
        EXPECT_EQ(store.integerForKey(row.key), row.asInteger) << row.key;
    }
}

TEST_F(QSettingsDefaultsStoreTest, AWriteThatCannotHappenIsReported) {
    // A plain file sits where the config folder must be made, so the sync cannot create the
    // folders, and its error message must name the settings path.
    writeFile(configHome, "a file where the folder should be");
    QSettingsDefaultsStore store(path);
    store.setObject("NSA", true);
    const Status status = store.sync();
    ASSERT_FALSE(status.ok());
    EXPECT_NE(status.error().message.find(path), std::string::npos);
}

}  // namespace
}  // namespace korvane::desktop
