// SPDX-License-Identifier: GPL-3.0-or-later
// A file name is any bytes: whatever korvane writes of one, to a terminal, a pipe or a file,
// cannot drive the terminal that shows it, and a locale without UTF-8 gets ASCII only.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "KorvaneProcess.h"
#include "support/TempDir.h"

namespace korvane::test {
namespace {

// An escape sequence that clears the screen, a carriage return that hides what came before, a
// line end that forges a line.
const std::string kOddName = "e\x1b[2Jx\ry\nz";

// Any byte that moves a terminal, other than the line ends between korvane's own lines.
bool holdsControlBytes(const std::string& text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\n') || byte == 0x7f) return true;
    }
    return false;
}

bool isAscii(const std::string& text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

class SafeOutput : public ::testing::Test {
protected:
    KorvaneHome home;
    TempDir work;
};

class OddNameToAPipe : public SafeOutput, public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(OddNameToAPipe, IsQuotedWithItsControlBytesEscaped) {
    ASSERT_TRUE(setSetting(home, "ActivityLog", "yes"));
    writeFile(work / kOddName, "odd");
    std::vector<std::string> args = GetParam();
    args.push_back(kOddName);

    const Finished r = runKorvane(home, args, work.path());

    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(holdsControlBytes(r.out)) << r.out;
    EXPECT_FALSE(holdsControlBytes(r.err)) << r.err;
    EXPECT_NE((r.out + r.err).find("$'\\r'"), std::string::npos) << r.out << r.err;
}

INSTANTIATE_TEST_SUITE_P(Commands, OddNameToAPipe,
                         ::testing::Values(std::vector<std::string>{"shred", "-n"},
                                           std::vector<std::string>{"shred", "--yes", "-v"}));

// On a terminal the name never reaches it raw, neither in the question nor in the progress.
TEST_F(SafeOutput, AnOddNameNeverReachesATerminalRaw) {
    writeFile(work / kOddName, "odd");
    KorvaneProcess p(home, {"shred", "--yes", kOddName}, Input::Terminal, work.path());
    const Finished r = p.wait();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("\x1b[2J"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("x\ry"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Shred '" + work / "e'$'\\E''[2Jx'$'\\r''y'$'\\n''z'?"), std::string::npos)
        << "the question quotes it\n"
        << r.err;
}

// The log keeps names as they were; korvane log shows their control bytes as escapes.
TEST_F(SafeOutput, TheLogShowsControlBytesAsEscapes) {
    ASSERT_TRUE(setSetting(home, "ActivityLog", "yes"));
    ASSERT_EQ(::mkdir((home.path() + "/state").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((home.path() + "/state/Korvane X").c_str(), 0700), 0);
    writeFile(home.logFile(),
              "2026-01-01 10:00:00 +0000 Log opened\r\n"
              "2026-01-01 10:00:01 +0000 Shredding Item: /tmp/e\x1b[2Jx\ry\r\n");

    const Finished r = runKorvane(home, {"log"});

    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out,
              "2026-01-01 10:00:00 +0000 Log opened\n"
              "2026-01-01 10:00:01 +0000 Shredding Item: /tmp/e\\e[2Jx\\ry\n");
}

// LC_ALL=C (cron, a serial console): nothing above ASCII, names and korvane's own words alike.
TEST_F(SafeOutput, ACLocaleGetsAsciiOnly) {
    home.extraEnvironment = {"LC_ALL=C"};
    writeFile(work / "caf\xC3\xA9", "x");
    makeFileOfSize(work / std::string(60, 'n'), 1 << 20);

    const Finished dry = runKorvane(home, {"shred", "-n", "caf\xC3\xA9"}, work.path());
    EXPECT_EQ(dry.out, "'" + work / "caf'$'\\303'$'\\251'" + ": 1 file, 4.00 KiB\n");

    KorvaneProcess p(home, {"shred", "--yes", "-v", "caf\xC3\xA9", std::string(60, 'n')}, Input::Terminal,
                     work.path());
    const Finished run = p.wait();
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(isAscii(run.err)) << run.err;
}

}  // namespace
}  // namespace korvane::test
