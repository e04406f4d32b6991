// SPDX-License-Identifier: GPL-3.0-or-later
// The bash completion, run in a real bash as the shell runs it on Tab.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "support/ScopedTmpfs.h"
#include "support/TempDir.h"
#include "support/TestVolume.h"

namespace korvane::test {
namespace {

struct CompletionCase {
    std::vector<std::string> words;  // the words typed, the last one being completed ("" for a new one)
    std::string offered;             // what Tab offers, in bash's order
};

// What Tab offers, one per line when `separator` is a line end.
std::string completions(const std::vector<std::string>& words, const std::string& separator = " ") {
    TempDir dir;
    std::string quoted;
    for (const std::string& w : words) quoted += "'" + w + "' ";
    writeFile(dir / "complete.sh", "source '" KORVANE_COMPLETION_SCRIPT "'\nCOMP_WORDS=(" + quoted +
                                       ")\nCOMP_CWORD=" + std::to_string(words.size() - 1) +
                                       "\n_korvane\nIFS='" + separator + "'; echo \"${COMPREPLY[*]}\"\n");
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(
        ::popen(("bash --norc --noprofile '" + dir / "complete.sh" + "' 2>&1").c_str(), "r"), &::pclose);
    std::string out;
    char buffer[256];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe.get())) out += buffer;
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

class Completion : public ::testing::TestWithParam<CompletionCase> {};

TEST_P(Completion, OffersWhatFitsHere) { EXPECT_EQ(completions(GetParam().words), GetParam().offered); }

INSTANTIATE_TEST_SUITE_P(
    Lines, Completion,
    ::testing::Values(CompletionCase{{"korvane", "se"}, "settings"},
                      CompletionCase{{"korvane", "settings", "Confirm"},
                                     "ConfirmFreespace ConfirmFolders ConfirmFiles ConfirmSSD"},
                      CompletionCase{{"korvane", "settings", "NSA", ""}, "yes no"},
                      CompletionCase{{"korvane", "settings", "doepattern", ""}, "0 1 2 3"},
                      CompletionCase{{"korvane", "shred", "--pa"}, "--passes"},
                      CompletionCase{{"korvane", "shred", "--passes", "3"}, "3 30 35"},
                      CompletionCase{{"korvane", "freespace", "--set", "NumberOf"}, "NumberOfWrites="},
                      CompletionCase{{"korvane", "shred", "--set", "LogFilenames=y"}, "LogFilenames=yes"},
                      // bash breaks "--set NSA=y" at the "=": only the value is completed.
                      CompletionCase{{"korvane", "shred", "--set", "DoEPattern", "="}, "0 1 2 3"},
                      CompletionCase{{"korvane", "freespace", "--set", "NSA", "=", "y"}, "yes"},
                      CompletionCase{{"korvane", "shred", "--pro"}, "--progress=json"},
                      CompletionCase{{"korvane", "volumes", "--j"}, "--json"},
                      CompletionCase{{"korvane", "help", "fr"}, "freespace"},
                      CompletionCase{{"korvane", "disc", "--d"}, "--drive"},
                      CompletionCase{{"korvane", "sc"}, "schedule"},
                      CompletionCase{{"korvane", "schedule", "set", "--disks", "o"}, "others"},
                      CompletionCase{{"korvane", "schedule", "set", "--day", "s"}, "sunday saturday"}));

// A mount point with a blank is one word, as korvane volumes gives it.
TEST(CompletionOfVolumes, AMountPointWithABlankIsOneWord) {
    KORVANE_REQUIRE_ROOT();
    TempDir work;
    TestVolume volume(work.path(), {.bytes = 16 << 20, .name = "two words"});
    KORVANE_REQUIRE_VOLUME(volume);
    EXPECT_EQ(completions({KORVANE_EXECUTABLE, "freespace", work.path() + "/tw"}, "\n"), volume.path());
}

}  // namespace
}  // namespace korvane::test
