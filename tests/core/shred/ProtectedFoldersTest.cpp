// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <iconv.h>
#include <sys/stat.h>

#include "shred/ProtectedFolders.h"
#include "support/ParamNames.h"
#include "support/TempDir.h"

namespace korvane {
namespace {

struct NameCase {
    const char* name;
    bool protectedName;
};
class ProtectedFolderNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(ProtectedFolderNames, MatchAfterFoldingBlanksCaseAndTradeMark) {
    EXPECT_EQ(isProtectedFolderName(GetParam().name), GetParam().protectedName) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProtectedFolderNames,
    ::testing::Values(NameCase{"Kestraven", true}, NameCase{"kestraven", true}, NameCase{"KESTRAVEN", true},
                      NameCase{"Kes Traven\u2122", true}, NameCase{" K e s t r a v e n ", true},
                      NameCase{"Kestraven\u2122\u2122", true},
                      // Characters Mac OS Roman lacks are dropped, so they cannot hide the name.
                      NameCase{"Kes\u200Btraven", true}, NameCase{"Kestraven\xff", true},
                      NameCase{"Kestravens", false}, NameCase{"Kestr\u00e4ven", false},
                      // The feminine ordinal looks like the trade mark byte only in other encodings.
                      NameCase{"Kestraven\u00aa", false}, NameCase{"Kes-traven", false},
                      NameCase{"Kestraven\u00a0", false}, NameCase{"", false}),
    [](const auto& row) { return korvane::test::rowName(row.index, row.param.name); });

TEST(ProtectedFolders, PathComponents) {
    EXPECT_EQ(protectedFolderInPath("/home/u/Kes Traven\u2122/a.txt"), 1);
    EXPECT_EQ(protectedFolderInPath("/home/u/kestraven"), 1);
    EXPECT_EQ(protectedFolderInPath("/home/u/kestraven.txt"), 0);
    EXPECT_EQ(protectedFolderInPath("kestraven//x"), 1);
    EXPECT_EQ(protectedFolderInPath("/"), 0);
}

TEST(ProtectedFolders, BelowPathFindsDeepFoldersButNotTheItemItself) {
    test::TempDir dir;
    ::mkdir((dir / "item").c_str(), 0700);
    ::mkdir((dir / "item/a").c_str(), 0700);
    test::writeFile(dir / "item/a/f", "x");
    EXPECT_EQ(protectedFolderBelowPath(dir / "item"), 0);
    ::mkdir((dir / "item/a/KesTraven").c_str(), 0700);
    EXPECT_EQ(protectedFolderBelowPath(dir / "item"), 1);
    test::writeFile(dir / "file", "x");
    EXPECT_EQ(protectedFolderBelowPath(dir / "file"), 0);
}

// The conversion table agrees with glibc's own Mac OS Roman converter byte for byte, apart from
// the two bytes whose meaning changed over the years (currency sign / euro, Apple logo).
TEST(ProtectedFolders, MacRomanTableAgreesWithIconv) {
    iconv_t cd = ::iconv_open("UTF-8", "MACINTOSH");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        if (byte == 0xDB || byte == 0xF0) continue;
        char in[1] = {static_cast<char>(byte)};
        char out[8];
        char* inp = in;
        char* outp = out;
        size_t inLeft = 1, outLeft = sizeof out;
        ASSERT_NE(::iconv(cd, &inp, &inLeft, &outp, &outLeft), static_cast<size_t>(-1)) << byte;
        const std::string utf8(out, static_cast<std::size_t>(outp - out));
        const std::string mine = toMacRomanLossy(utf8);
        ASSERT_EQ(mine.size(), 1u) << std::hex << byte;
        EXPECT_EQ(static_cast<unsigned char>(mine[0]), byte) << std::hex << byte;
    }
    ::iconv_close(cd);
}

}  // namespace
}  // namespace korvane
