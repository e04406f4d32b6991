// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "cli/ShellQuote.h"

namespace korvane::cli {
namespace {

struct QuoteCase {
    std::string name;
    std::string shown;
};

class ShellQuote : public ::testing::TestWithParam<QuoteCase> {};

// What is shown can be pasted back into a shell and names the same file; nothing in a name can
// move the terminal's cursor.
TEST_P(ShellQuote, ShowsANameAsTheShellReadsIt) { EXPECT_EQ(shellQuoted(GetParam().name), GetParam().shown); }

INSTANTIATE_TEST_SUITE_P(
    Names, ShellQuote,
    ::testing::Values(QuoteCase{"/tmp/plain-name_1.txt", "/tmp/plain-name_1.txt"},
                      QuoteCase{"Caf\xC3\xA9.txt", "Caf\xC3\xA9.txt"}, QuoteCase{"two words", "'two words'"},
                      QuoteCase{"two\nlines.txt", "'two'$'\\n''lines.txt'"}, QuoteCase{"it's", "'it'\\''s'"},
                      QuoteCase{"\x1B[2Jx", "$'\\E''[2Jx'"}, QuoteCase{"bad\xFF", "'bad'$'\\377'"},
                      QuoteCase{"c1\xC2\x9B", "'c1'$'\\302'$'\\233'"}, QuoteCase{"", "''"}));

}  // namespace
}  // namespace korvane::cli
