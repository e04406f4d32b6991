// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "cli/CommandLine.h"
#include "support/ParamNames.h"

namespace korvane::cli {
namespace {

// One row of the table: the words, whether they are accepted, and the expected fields. Fields a
// row leaves out expect None, false or no operands.
struct LineCase {
    std::vector<std::string> args;
    bool ok;
    Command command = Command::None;
    bool help = false;
    bool yes = false;
    bool reset = false;
    std::vector<std::string> operands = {};
};

// Prints each word in brackets, so that empty words and blanks show in failure messages.
std::ostream& operator<<(std::ostream& os, const LineCase& c) {
    for (const auto& a : c.args) os << '[' << a << ']';
    return os;
}

class CommandLineTable : public ::testing::TestWithParam<LineCase> {};

// A refusal must carry a message. An accepted line is checked on command, help, yes, reset and
// operands.
TEST_P(CommandLineTable, ParsesOrRefuses) {
    const LineCase& c = GetParam();
    const auto parsed = parseCommandLine(c.args);
    ASSERT_EQ(parsed.ok(), c.ok) << (parsed.ok() ? std::string("accepted") : parsed.error().message);
    if (!c.ok) {
        EXPECT_FALSE(parsed.error().message.empty());
        return;
    }
    const CommandLine& line = parsed.value();
    EXPECT_EQ(line.command, c.command);
    EXPECT_EQ(line.help, c.help);
    EXPECT_EQ(line.yes, c.yes);
    EXPECT_EQ(line.reset, c.reset);
    EXPECT_EQ(line.operands, c.operands);
}

// "help X" sets help with X as the command. A command that needs operands refuses none. "-" is an
// operand, but an empty word is not. --reset belongs to settings only, and settings takes at most
// two operands. "--files-from list" is accepted with no operands, because "list" is the option's
// value.
INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLineTable,
    ::testing::Values(
        LineCase{{}, false}, LineCase{{"frobnicate"}, false}, LineCase{{"--bogus"}, false},
        LineCase{{"--help"}, true, Command::None, true},
        LineCase{{"help", "shred"}, true, Command::Shred, true}, LineCase{{"help", "nothing"}, false},
        LineCase{{"shred"}, false},
        LineCase{{"shred", "a", "b"}, true, Command::Shred, false, false, false, {"a", "b"}},
        // Options anywhere before "--"; after it, everything is a path.
        LineCase{{"shred", "a", "--yes", "b"}, true, Command::Shred, false, true, false, {"a", "b"}},
        LineCase{
            {"shred", "-y", "--", "-a", "--yes"}, true, Command::Shred, false, true, false, {"-a", "--yes"}},
        LineCase{{"shred", "-"}, true, Command::Shred, false, false, false, {"-"}},
        LineCase{{"shred", "--reset", "a"}, false}, LineCase{{"shred", "-f", "a"}, false},
        LineCase{{"shred", ""}, false}, LineCase{{"shred", "--help"}, true, Command::Shred, true},
        LineCase{{"freespace"}, false},
        LineCase{{"freespace", "--yes", "Root"}, true, Command::Freespace, false, true, false, {"Root"}},
        LineCase{{"volumes"}, true, Command::Volumes}, LineCase{{"volumes", "x"}, false},
        LineCase{{"volumes", "--yes"}, false}, LineCase{{"settings"}, true, Command::Settings},
        LineCase{{"settings", "NSA", "yes"}, true, Command::Settings, false, false, false, {"NSA", "yes"}},
        LineCase{{"settings", "NSA", "yes", "no"}, false},
        LineCase{{"settings", "--reset"}, true, Command::Settings, false, false, true},
        LineCase{{"settings", "--reset", "NSA"}, false},
        LineCase{{"settings", "--", "-1"}, true, Command::Settings, false, false, false, {"-1"}},
        LineCase{{"log"}, true, Command::Log}, LineCase{{"log", "--help"}, true, Command::Log, true},
        LineCase{{"log", "old"}, false}, LineCase{{"volumes", "--quiet"}, false},
        LineCase{{"settings", "--set", "NSA=yes"}, false}, LineCase{{"settings", "--json"}, false},
        // Flags bundled as getopt takes them; a bundle with anything else in it is no option.
        LineCase{{"shred", "-yq", "a"}, true, Command::Shred, false, true, false, {"a"}},
        LineCase{{"shred", "-yf", "a"}, false},
        LineCase{{"shred", "--", "-yn"}, true, Command::Shred, false, false, false, {"-yn"}},
        LineCase{{"shred", "--progress=xml", "a"}, false}, LineCase{{"shred", "-0", "a"}, false},
        LineCase{{"shred", "--files-from", "list"}, true, Command::Shred},
        LineCase{{"shred", "-q", "-v", "a"}, false}, LineCase{{"shred", "--set", "NSA", "a"}, false},
        LineCase{{"shred", "a", "--passes"}, false}),
    [](const auto& row) {
        // The words, joined with blanks, together with the row's index make the test's name.
        std::string words;
        for (const auto& a : row.param.args) words += a + " ";
        return korvane::test::rowName(row.index, words);
    });

// The options of a run, and their values in both spellings; a value is never taken for a path.
TEST(CommandLine, RunOptionsAndTheirValues) {
    // "--set NSA=yes" and "--set=DoE=on" each add one entry to sets, in order. "-n" turns on
    // dryRun, and the word after --passes is its value, kept as the text "3". After "--",
    // "--passes=9" is only a path.
    const auto parsed = parseCommandLine(
        {"shred", "-q", "--set", "NSA=yes", "a", "--set=DoE=on", "-n", "--passes", "3", "--", "--passes=9"});
    ASSERT_TRUE(parsed.ok()) << parsed.error().message;
    const CommandLine& line = parsed.value();
    EXPECT_TRUE(line.quiet);
    EXPECT_TRUE(line.dryRun);
    EXPECT_FALSE(line.verbose);
    EXPECT_EQ(line.sets, (std::vector<std::string>{"NSA=yes", "DoE=on"}));
    EXPECT_EQ(line.passes, "3");
    EXPECT_EQ(line.operands, (std::vector<std::string>{"a", "--passes=9"}));
    // --json belongs to volumes, and -v also works for freespace.
    EXPECT_TRUE(parseCommandLine({"volumes", "--json"}).value().json);
    EXPECT_TRUE(parseCommandLine({"freespace", "-v", "Root"}).value().verbose);
}

// --version is accepted only as the sole word; any command after it is refused.
TEST(CommandLine, VersionStandsAlone) {
    EXPECT_TRUE(parseCommandLine({"--version"}).value().version);
    EXPECT_FALSE(parseCommandLine({"--version", "shred"}).ok());
}

}  // namespace
}  // namespace korvane::cli
