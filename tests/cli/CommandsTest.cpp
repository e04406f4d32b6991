// SPDX-License-Identifier: GPL-3.0-or-later
// The command line's shape (help, usage errors), the volume list and the log, run as a user
// runs them.

#include <gtest/gtest.h>

#include "KorvaneProcess.h"
#include "log/ActivityLog.h"
#include "support/ParamNames.h"
#include "support/ScopedTmpfs.h"
#include "support/TestVolume.h"

namespace korvane::test {
namespace {

struct UsageCase {
    std::vector<std::string> args;
    int exitCode;
    std::string outStart;  // for help: the start of standard output
    std::string errText;   // for errors: text on standard error
};

class Usage : public ::testing::TestWithParam<UsageCase> {
protected:
    KorvaneHome home;
};

TEST_P(Usage, ExitStatusAndText) {
    const UsageCase& c = GetParam();
    const Finished r = runKorvane(home, c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_EQ(r.out.rfind(c.outStart, 0), 0u) << r.out;
    EXPECT_NE(r.err.find(c.errText), std::string::npos) << r.err;
    EXPECT_FALSE(exists(home.settingsFile())) << "nothing is written for a question";
}

INSTANTIATE_TEST_SUITE_P(
    Lines, Usage,
    ::testing::Values(UsageCase{{}, 2, "", "korvane: no command given\nTry 'korvane --help'.\n"},
                      UsageCase{{"frobnicate"}, 2, "", "korvane: unknown command 'frobnicate'"},
                      UsageCase{{"shred"}, 2, "", "Try 'korvane shred --help'."},
                      UsageCase{
                          {"shred", "--force", "x"}, 2, "", "unknown option '--force' for 'korvane shred'"},
                      UsageCase{{"volumes", "x"}, 2, "", "'korvane volumes' takes no operands"},
                      UsageCase{{"--help"}, 0, "Usage: korvane COMMAND", ""},
                      UsageCase{{"--version"}, 0, "korvane ", ""},
                      UsageCase{{"help", "settings"}, 0, "Usage: korvane settings", ""},
                      UsageCase{{"shred", "--help"}, 0, "Usage: korvane shred", ""},
                      UsageCase{{"freespace", "-h"}, 0, "Usage: korvane freespace", ""},
                      UsageCase{{"volumes", "--help"}, 0, "Usage: korvane volumes", ""},
                      UsageCase{{"settings", "--help"}, 0, "Usage: korvane settings", ""},
                      UsageCase{{"log", "--help"}, 0, "Usage: korvane log", ""}),
    [](const auto& row) {
        std::string words;
        for (const auto& a : row.param.args) words += a + " ";
        return korvane::test::rowName(row.index, words);
    });

// The second column of a row of `korvane volumes`: columns are parted by two blanks or more.
std::vector<std::string> mountPointColumn(const std::string& table) {
    std::vector<std::string> column;
    std::size_t start = 0;
    for (std::size_t end; (end = table.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string row = table.substr(start, end - start);
        const auto gap = row.find("  ");
        if (gap == std::string::npos) continue;
        const auto from = row.find_first_not_of(' ', gap);
        column.push_back(row.substr(from, row.find("  ", from) - from));
    }
    return column;
}

// The machine's own volumes are read-only to the tests, so none of them is offered: a volume of
// the test's own is.
TEST(Volumes, OfferAMountedVolume) {
    KORVANE_REQUIRE_ROOT();
    KorvaneHome home;
    TempDir work;
    TestVolume volume(work.path(), {.bytes = 16 << 20, .name = "offered"});
    KORVANE_REQUIRE_VOLUME(volume);
    const Finished r = runKorvane(home, {"volumes"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.rfind("NAME  ", 0), 0u) << r.out;
    const auto mountPoints = mountPointColumn(r.out);
    ASSERT_FALSE(mountPoints.empty());
    EXPECT_EQ(mountPoints.front(), "MOUNT POINT");
    EXPECT_NE(std::find(mountPoints.begin(), mountPoints.end(), volume.path()), mountPoints.end()) << r.out;
}

// Standard output holds the log and nothing else, with LF line ends; a word on the setting
// goes to standard error, and no log at all is a failure.
TEST(Log, PrintsTheLogsLinesForAPipe) {
    KorvaneHome home;
    Finished r = runKorvane(home, {"log"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(
        r.err.find("korvane: the activity log is off; turn it on with: korvane settings ActivityLog yes"),
        std::string::npos)
        << r.err;

    ASSERT_TRUE(setSetting(home, "ActivityLog", "yes"));
    r = runKorvane(home, {"log"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("korvane: the activity log is empty"), std::string::npos) << r.err;

    TempDir work;
    writeFile(work / "a.txt", "x");
    ASSERT_EQ(runKorvane(home, {"shred", "--yes", work / "a.txt"}).exitCode, 0);
    r = runKorvane(home, {"log"});
    EXPECT_EQ(r.exitCode, 0);
    std::string lf = readFile(home.logFile());
    for (auto at = lf.find("\r\n"); at != std::string::npos; at = lf.find("\r\n", at)) lf.erase(at, 1);
    EXPECT_EQ(r.out, lf);
    EXPECT_NE(r.out.find(" Log opened\n"), std::string::npos);
    EXPECT_EQ(r.out.find('\r'), std::string::npos);
}

TEST(Volumes, JsonForScripts) {
    KORVANE_REQUIRE_ROOT();
    KorvaneHome home;
    TempDir work;
    TestVolume volume(work.path(), {.bytes = 16 << 20, .name = "offered"});
    KORVANE_REQUIRE_VOLUME(volume);
    const Finished r = runKorvane(home, {"volumes", "--json"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.rfind("[\n  {\"name\": ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\"mountPoint\": \"" + volume.path() + "\", "), std::string::npos) << r.out;
    ASSERT_GE(r.out.size(), 4u);
    EXPECT_EQ(r.out.substr(r.out.size() - 4), "}\n]\n");
}

}  // namespace
}  // namespace korvane::test
