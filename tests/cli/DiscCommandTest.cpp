// SPDX-License-Identifier: GPL-3.0-or-later
// korvane disc, run as a user runs it, on libburn's pseudo-drive over a real loop device: the
// only drive a machine without a burner has. Its erases fail (it cannot be blanked) and the
// flow goes on, so the pattern track alone decides what the device holds afterwards.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>

#include "KorvaneProcess.h"
#include "cli/CommandLine.h"
#include "cli/DiscRun.h"
#include "core/disc/DiscTestSupport.h"
#include "core/disc/FakeDisc.h"
#include "disc/PatternTrackProducer.h"
#include "platform/DefaultsStore.h"
#include "settings/Preferences.h"
#include "support/ScopedLoopDevice.h"
#include "support/ScopedTmpfs.h"
#include "support/TempDir.h"

namespace korvane::test {
namespace {

// A 2 MiB device, which libburn reads as 1024 blocks of 2048 bytes.
constexpr long long kDevice = 2 * 1024 * 1024;
using Bytes = std::vector<unsigned char>;

// What the producer makes for a whole device in the 2048-byte reads libburn asks for.
Bytes producedFor(std::uint32_t seed, std::int64_t pattern) {
    // Only OverwritePattern is set, and it is set in an in-memory store, so nothing on disk takes
    // part.
    InMemoryDefaultsStore store;
    store.setObject("OverwritePattern", pattern);
    Preferences prefs(store);
    ProcessRandom random;
    // Seeding with `seed` makes the output repeatable, so it can be compared with what the run
    // wrote.
    random.seed(seed);
    // kDevice / 2048 = 1024 blocks, without verification.
    PatternTrackProducer producer(kDevice / 2048, VerificationType::None, prefs, random);
    Bytes data(kDevice);
    // Each call fills the next 2048 bytes, as one libburn read would.
    for (std::size_t at = 0; at < data.size(); at += 2048) producer.produceData(data.data() + at, 2048);
    return data;
}

class DiscCommand : public ::testing::Test {
protected:
    KorvaneHome home;
    TempDir work;
};

TEST_F(DiscCommand, FillsAPseudoDriveWithThePatternThoughItsErasesFail) {
    KORVANE_REQUIRE_ROOT();
    ScopedLoopDevice loop(work.path(), kDevice);
    ASSERT_TRUE(loop.attached());
    // With OverwritePattern at 5, the check below expects every byte of the device to be 0x55.
    ASSERT_TRUE(setSetting(home, "OverwritePattern", "5"));

    const Finished r = runKorvane(home, {"disc", "--drive", "stdio:" + loop.device(), "--yes"});

    const Bytes bytes = loop.contents();
    ASSERT_EQ(bytes.size(), static_cast<std::size_t>(kDevice));
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](unsigned char b) { return b == 0x55; }));
    // The erases failed: that is said, in libburn's words, and the status is not success.
    EXPECT_EQ(r.exitCode, 1) << r.err;
    // Exactly two "unsuitable for blanking" messages appear, one for the first erase and one for
    // the final erase.
    EXPECT_EQ(occurrences(r.err, "unsuitable for blanking"), 2u) << r.err;
    EXPECT_NE(r.err.find("Overwriting the whole disc with the pattern: done"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("but the first erase and the final erase failed"), std::string::npos) << r.err;
    // The run leaves no log file in the test's home.
    EXPECT_FALSE(exists(home.logFile()));
}

TEST_F(DiscCommand, RandomDataIsTheProducersFromTheTimeSeed) {
    KORVANE_REQUIRE_ROOT();
    ScopedLoopDevice loop(work.path(), kDevice);
    ASSERT_TRUE(loop.attached());
    ASSERT_TRUE(setSetting(home, "OverwritePattern", "2"));

    // The times before and after the run bound the second in which the track was made.
    const auto before = std::chrono::system_clock::now();
    const Finished r = runKorvane(home, {"disc", "--drive", "stdio:" + loop.device(), "--yes"});
    const auto after = std::chrono::system_clock::now();
    ASSERT_NE(r.exitCode, 2) << r.err;

    // The generator was seeded with the second of the track's making, somewhere in the run.
    const Bytes bytes = loop.contents();
    bool matched = false;
    // Tries every seed from seedForTime(before) to seedForTime(after) inclusive, and stops at the
    // first one whose produced bytes equal the device.
    for (std::uint32_t seed = PatternTrackProducer::seedForTime(before);
         seed <= PatternTrackProducer::seedForTime(after) && !matched; ++seed)
        matched = bytes == producedFor(seed, 2);
    EXPECT_TRUE(matched);
}

TEST_F(DiscCommand, ErasesNothingUnlessTheQuestionIsAnsweredYes) {
    KORVANE_REQUIRE_ROOT();
    ScopedLoopDevice loop(work.path(), kDevice);
    ASSERT_TRUE(loop.attached());

    // Without --yes, and with standard input not a terminal, the question is answered No.
    const Finished r = runKorvane(home, {"disc", "--drive", "stdio:" + loop.device()});

    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("No (standard input is not a terminal"), std::string::npos) << r.err;
    // The device is left as it was made, every byte 0x11.
    EXPECT_EQ(loop.contents(), Bytes(kDevice, 0x11));
}

TEST_F(DiscCommand, CtrlCAtTheQuestionEndsAtOnceWithNothingTouched) {
    KORVANE_REQUIRE_ROOT();
    ScopedLoopDevice loop(work.path(), kDevice);
    ASSERT_TRUE(loop.attached());

    // Input from a terminal makes the question be asked. The interrupt is sent only once the
    // "[y/N]" prompt has shown on standard error.
    KorvaneProcess korvane(home, {"disc", "--drive", "stdio:" + loop.device()}, Input::Terminal);
    ASSERT_TRUE(korvane.waitForError("[y/N]"));
    korvane.signal(SIGINT);
    const Finished r = korvane.wait();

    // The process ends by SIGINT itself rather than with an exit status, and the device is
    // untouched.
    EXPECT_EQ(r.signal, SIGINT) << r.err;
    EXPECT_EQ(loop.contents(), Bytes(kDevice, 0x11));
}

TEST_F(DiscCommand, AnAddressThatIsNoDriveEndsWithoutTouchingAnything) {
    // No loop device or root is needed: the address names no drive, so the run ends before any
    // disc work.
    const Finished r = runKorvane(home, {"disc", "--drive", "/dev/korvane-no-such-drive", "--yes"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("/dev/korvane-no-such-drive"), std::string::npos) << r.err;
}

TEST(DiscCommandLine, TakesADriveAddressAndYes) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
        std::string drive;
    };
    // Both --drive spellings and -y are accepted. A missing or empty value is refused, as is a
    // bare path, or --drive on another command. With no --drive, the drive is left unset.
    const Case cases[] = {
        {{"disc", "--drive", "stdio:/dev/loop0", "--yes"}, true, "stdio:/dev/loop0"},
        {{"disc", "--drive=/dev/sr1", "-y"}, true, "/dev/sr1"},
        {{"disc"}, true, ""},
        {{"disc", "--drive"}, false, ""},
        {{"disc", "--drive="}, false, ""},
        {{"disc", "/dev/sr0"}, false, ""},            // the drive is named by --drive only
        {{"shred", "--drive", "x", "a"}, false, ""},  // other commands take no drive
    };
    for (const Case& c : cases) {
        const auto parsed = cli::parseCommandLine(c.args);
        // The last word is printed on failure to tell the cases apart.
        EXPECT_EQ(parsed.ok(), c.ok) << c.args.back();
        // The drive is compared only for accepted disc lines; value_or("") lets an unset drive
        // match the expected "".
        if (parsed.ok() && c.args.front() == "disc") {
            EXPECT_EQ(parsed.value().drive.value_or(""), c.drive);
        }
    }
}

// The choice of drive without --drive, over the fake recorder: the machine's own drives are
// not the test's to count on.
struct DriveChoiceCase {
    const char* name;
    int drives;
    std::vector<std::string> args;
    int exitCode;
    bool erased;
    std::string says;
};

class DiscDriveChoice : public ::testing::TestWithParam<DriveChoiceCase> {};

TEST_P(DiscDriveChoice, ListsUsesOrNamesTheDrive) {
    const DriveChoiceCase& c = GetParam();
    FakeRecorder recorder;
    // A full CD-RW medium is given to every fake drive and to the recorder itself.
    MediaFacts cdrw;
    cdrw.status = DiscStatus::Full;
    cdrw.profile = 0x0a;
    cdrw.profileName = "CD-RW";
    // 300 sectors give 614,400 free bytes, while a whole overwrite of 300 raw blocks is 300 × 2352
    // = 705600 bytes, the two figures the expected messages show.
    cdrw.freeBytes = 300 * 2048;  // 300 sectors: 300 raw blocks of 2352 bytes
    for (int i = 0; i < c.drives; ++i)
        recorder.drives.push_back(
            DriveEntry{"/dev/sr" + std::to_string(i), "HL-DT-ST", "GH24NSD1", true, cdrw});
    recorder.facts = cdrw;
    PatternSetting setting(3);
    TempDir dir;
    const std::string errFile = dir / "err";
    // Standard error goes to this file, which is read back after the run; standard output is
    // captured separately below.
    const UniqueFd errFd(::open(errFile.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    cli::TerminalOutput err(errFd.get());
    auto parsed = cli::parseCommandLine(c.args);
    ASSERT_TRUE(parsed.ok());

    ::testing::internal::CaptureStdout();
    const int status = cli::runDiscFlow(parsed.value(), recorder, setting.prefs(), err);
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string text = readFile(errFile);

    EXPECT_EQ(status, c.exitCode) << text;
    const auto calls = recorder.calls();
    // A case has erased the disc exactly when "erase" appears among the recorder's calls.
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "erase") != calls.end(), c.erased) << text;
    EXPECT_NE(text.find(c.says), std::string::npos) << text;
    // With several drives and no --drive, each drive must be listed once on standard output as
    // "CD-RW, full".
    if (c.drives > 1 && c.args.size() == 2) {
        EXPECT_EQ(occurrences(out, "CD-RW, full"), static_cast<std::size_t>(c.drives)) << out;
    }
}

// No drive ends with status 1. A single drive is used without being named. Several unnamed drives
// end with status 2 and nothing erased. Naming one of several drives with --drive uses it.
INSTANTIATE_TEST_SUITE_P(
    Drives, DiscDriveChoice,
    ::testing::Values(
        DriveChoiceCase{"NoDrive", 0, {"disc", "--yes"}, 1, false, "No disc drive was found."},
        DriveChoiceCase{"TheOneDriveIsUsed",
                        1,
                        {"disc", "--yes"},
                        0,
                        true,
                        "The disc in /dev/sr0 was erased, overwritten whole (705600 bytes) and erased again"},
        DriveChoiceCase{"SeveralAreListed", 2, {"disc", "--yes"}, 2, false, "name one with --drive"},
        DriveChoiceCase{"OneOfSeveralNamed",
                        2,
                        {"disc", "--drive", "/dev/sr1", "--yes"},
                        0,
                        true,
                        "in /dev/sr1 (CD-RW, full, 614,400 bytes free)? This cannot be undone. Yes (--yes)"}),
    [](const ::testing::TestParamInfo<DriveChoiceCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace korvane::test
