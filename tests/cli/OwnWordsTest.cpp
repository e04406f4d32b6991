// SPDX-License-Identifier: GPL-3.0-or-later
// korvane speaks to a terminal user: its output over a table of ordinary runs names no menu,
// button or product a Linux user does not know, and its help fits 80 columns.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>
#include <sstream>

#include "KorvaneProcess.h"
#include "cli/ProgressText.h"
#include "support/ParamNames.h"
#include "support/TempDir.h"

namespace korvane::test {
namespace {

struct WordsCase {
    std::vector<std::string> args;  // "WORK/x" stands for x in the test's folder
    bool terminal = false;
};

class OwnWords : public ::testing::TestWithParam<WordsCase> {};

// The activity log keeps the lines it always had; korvane log prints them as they are, so it is
// not in this table.
TEST_P(OwnWords, NameNoWindowWordsAndHelpFitsEightyColumns) {
    KorvaneHome home;
    TempDir work;
    ASSERT_TRUE(setSetting(home, "ActivityLog", "yes"));
    writeFile(work / "a.txt", "1");
    ASSERT_EQ(::mkdir((work / "kestraven").c_str(), 0755), 0);
    writeFile(work / "kestraven/b.txt", "2");
    std::vector<std::string> args;
    for (const std::string& a : GetParam().args)
        args.push_back(a.rfind("WORK/", 0) == 0 ? work / a.substr(5) : a);

    KorvaneProcess p(home, args, GetParam().terminal ? Input::Terminal : Input::Null, work.path());
    if (GetParam().terminal) {
        ASSERT_TRUE(p.waitForError("Answer ["));  // the question's prompt, with its default answer
        p.type("\n");
    }
    const Finished r = p.wait();

    const std::string said = r.out + r.err;
    // Case matters: the fixture's own folder is named "kestraven".
    static const std::regex kWindowWords(
        "Kestraven|Dovrel|Finder|[Dd]ragged|Preferences|[Mm]enu\\b|[Bb]utton\\b|Korvane X windows");
    std::smatch found;
    EXPECT_FALSE(std::regex_search(said, found, kWindowWords)) << "\"" << found.str() << "\" in\n" << said;
    if (args.back() == "--help") {
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);) EXPECT_LE(cli::displayColumns(line), 80u) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, OwnWords,
    ::testing::Values(
        WordsCase{{"--help"}}, WordsCase{{"shred", "--help"}}, WordsCase{{"freespace", "--help"}},
        WordsCase{{"volumes", "--help"}}, WordsCase{{"settings", "--help"}}, WordsCase{{"log", "--help"}},
        WordsCase{{"disc", "--help"}}, WordsCase{{"settings"}}, WordsCase{{"settings", "OverwritePattern"}},
        WordsCase{{"shred", "WORK/a.txt"}}, WordsCase{{"shred", "WORK/a.txt"}, true},
        WordsCase{{"shred", "--yes", "-v", "WORK/a.txt"}}, WordsCase{{"shred", "--yes", "WORK/kestraven"}},
        WordsCase{{"shred", "--yes", "WORK/kestraven/b.txt"}}, WordsCase{{"shred", "--yes", "WORK/missing"}},
        WordsCase{{"shred", "-n", "WORK/a.txt"}}, WordsCase{{"freespace", "-n", "/"}},
        WordsCase{{"volumes"}}),
    [](const auto& row) {
        std::string words;
        for (const auto& a : row.param.args) words += a + " ";
        return rowName(row.index, words + (row.param.terminal ? "terminal" : ""));
    });

}  // namespace
}  // namespace korvane::test
