/*
 * Tests how a protected name is recognised. Single names are compared after folding, paths are
 * checked one component at a time, and directory trees are searched below an item. The lossy Mac
 * OS Roman conversion is checked against glibc's iconv converter, character by character.
 */
#include "engine/Kestraven.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <sys/stat.h>

#include "support/TempDir.h"

namespace korvane {
namespace {

// A candidate name and whether it must count as the protected name.
struct NameCase {
    const char* name;
    bool protectedName;
};
class KestravenNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(KestravenNames, MatchAfterFoldingBlanksCaseAndTradeMark) {
    // The name is streamed on failure so the failing row can be identified.
    EXPECT_EQ(isKestravenName(GetParam().name), GetParam().protectedName) << GetParam().name;
}

// Each near miss differs by one character that folding keeps: a trailing s, an umlaut, a hyphen or
// a no-break space. The empty string must not match.
INSTANTIATE_TEST_SUITE_P(
    Table, KestravenNames,
    ::testing::Values(NameCase{"Kestraven", true}, NameCase{"kestraven", true}, NameCase{"KESTRAVEN", true},
                      NameCase{"Kes Traven\u2122", true}, NameCase{" K e s t r a v e n ", true},
                      NameCase{"Kestraven\u2122\u2122", true},
                      // Characters Mac OS Roman lacks are dropped, so they cannot hide the name.
                      NameCase{"Kes\u200Btraven", true}, NameCase{"Kestraven\xff", true},
                      NameCase{"Kestravens", false}, NameCase{"Kestr\u00e4ven", false},
                      // The feminine ordinal looks like the trade mark byte only in other encodings.
                      NameCase{"Kestraven\u00aa", false}, NameCase{"Kes-traven", false},
                      NameCase{"Kestraven\u00a0", false}, NameCase{"", false}));

TEST(Kestraven, PathComponents) {
    // Components are counted separately. A folder with the trade-marked spelling matches,
    // "kestraven.txt" does not because its extension is part of the compared name, and the empty
    // component between the two slashes adds nothing.
    EXPECT_EQ(kestravenInPath("/home/u/Kes Traven\u2122/a.txt"), 1);
    EXPECT_EQ(kestravenInPath("/home/u/kestraven"), 1);
    EXPECT_EQ(kestravenInPath("/home/u/kestraven.txt"), 0);
    EXPECT_EQ(kestravenInPath("kestraven//x"), 1);
    EXPECT_EQ(kestravenInPath("/"), 0);
}

TEST(Kestraven, BelowPathFindsDeepFoldersButNotTheItemItself) {
    test::TempDir dir;
    ::mkdir((dir / "item").c_str(), 0700);
    ::mkdir((dir / "item/a").c_str(), 0700);
    test::writeFile(dir / "item/a/f", "x");
    // With no matching folder inside the item the answer is 0; the search goes into nested folders
    // such as item/a.
    EXPECT_EQ(kestravenBelowPath(dir / "item"), 0);
    ::mkdir((dir / "item/a/KesTraven").c_str(), 0700);
    // The match is two levels down, so the search is recursive.
    EXPECT_EQ(kestravenBelowPath(dir / "item"), 1);
    test::writeFile(dir / "file", "x");
    // A plain file has nothing below it, so it counts 0.
    EXPECT_EQ(kestravenBelowPath(dir / "file"), 0);
}

// The conversion table agrees with glibc's own Mac OS Roman converter for every character it
// knows, apart from the two bytes whose meaning changed over the years.
TEST(Kestraven, MacRomanTableAgreesWithIconv) {
    iconv_t cd = ::iconv_open("MACINTOSH", "UTF-8");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    int compared = 0;
    // Every code point from 0x80 up to the end of the 16-bit range is encoded to UTF-8 by hand:
    // two bytes below 0x800, three above. Surrogates are skipped because they are not characters.
    for (char32_t cp = 0x80; cp < 0x10000; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        std::string in;
        if (cp < 0x800) {
            in = {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
        } else {
            in = {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                  static_cast<char>(0x80 | (cp & 0x3F))};
        }
        char out[8];
        char* inp = in.data();
        char* outp = out;
        size_t inLeft = in.size(), outLeft = sizeof out;
        ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
        const bool known = ::iconv(cd, &inp, &inLeft, &outp, &outLeft) != static_cast<size_t>(-1);
        const std::string mine = toMacRomanLossy(in);
        // Characters iconv cannot convert are not compared, whatever toMacRomanLossy made of them.
        if (!known) continue;
        const auto theirs = static_cast<unsigned char>(out[0]);
        if (theirs == 0xDB || theirs == 0xF0 || cp == 0x20AC || cp == 0xF8FF) continue;
        // Each character iconv can convert must become exactly one byte, not be dropped or
        // expanded.
        ASSERT_EQ(mine.size(), 1u) << std::hex << static_cast<unsigned>(cp);
        EXPECT_EQ(static_cast<unsigned char>(mine[0]), theirs) << std::hex << static_cast<unsigned>(cp);
        ++compared;
    }
    ::iconv_close(cd);
    // A floor on the number of matches, so a converter that rejected almost everything could not
    // pass by comparing nothing.
    EXPECT_GE(compared, 120);
}

}  // namespace
}  // namespace korvane
