// SPDX-License-Identifier: GPL-3.0-or-later
// What scripts read of a run: --json results on standard output, --progress=json on standard
// error, parsed by a real JSON parser and held against what the disk shows afterwards.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <cstdlib>
#include <sstream>

#include "KorvaneProcess.h"
#include "support/ScopedTmpfs.h"
#include "support/TempDir.h"
#include "support/TestVolume.h"

namespace korvane::test {
namespace {

// Every line of text as a JSON object; a line that is not one fails the test.
std::vector<QJsonObject> jsonLines(const std::string& text) {
    std::vector<QJsonObject> objects;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
        EXPECT_TRUE(error.error == QJsonParseError::NoError && doc.isObject())
            << "not a JSON object: " << line;
        objects.push_back(doc.object());
    }
    return objects;
}

std::string str(const QJsonValue& v) { return v.toString().toStdString(); }

std::vector<QJsonObject> ofType(const std::vector<QJsonObject>& objects, const char* type) {
    std::vector<QJsonObject> out;
    for (const QJsonObject& o : objects)
        if (o["type"].toString() == QLatin1String(type)) out.push_back(o);
    return out;
}

class RunJson : public ::testing::Test {
protected:
    KorvaneHome home;
    TempDir work;
};

// One object per operand in the order given, each path as given (a name with an escape sequence
// and a line end survives the round trip), then the totals; the progress stream is JSON only
// and ends with the exit status.
TEST_F(RunJson, EachOperandThenTheTotalsAndAProgressStreamOfJsonOnly) {
    const std::string odd = "e\x1b[2Jvil\nname";
    writeFile(work / "a", "alpha");
    ASSERT_EQ(::mkdir((work / "d").c_str(), 0755), 0);
    writeFile(work / "d/f1", "one");
    makeFileOfSize(work / "d/f2", 300 << 10);
    writeFile(work / odd, "odd");

    const Finished r = runKorvane(
        home, {"shred", "--yes", "--json", "--progress=json", "--passes", "1", "a", "missing", "d", odd},
        work.path());

    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_TRUE(folderEntries(work.path()).empty());
    const auto out = jsonLines(r.out);
    ASSERT_EQ(out.size(), 5u) << r.out;
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"a", "destroyed"}, {"missing", "missing"}, {"d", "destroyed"}, {odd, "destroyed"}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(str(out[i]["type"]), "entry");
        EXPECT_EQ(str(out[i]["path"]), expected[i].first);
        EXPECT_EQ(str(out[i]["entry"]), work / expected[i].first);
        EXPECT_EQ(str(out[i]["result"]), expected[i].second) << expected[i].first;
    }
    EXPECT_GE(out[2]["bytes"].toInteger(), 300 << 10);
    EXPECT_EQ(out[2]["bytesOverwritten"].toInteger(), out[2]["bytes"].toInteger());
    const QJsonArray missing = out[1]["problems"].toArray();
    ASSERT_EQ(missing.size(), 1);
    EXPECT_EQ(str(missing[0].toObject()["errno"]), "ENOENT");
    EXPECT_EQ(str(out[4]["type"]), "totals");
    EXPECT_EQ(out[4]["entries"].toInteger(), 4);
    EXPECT_EQ(out[4]["destroyed"].toInteger(), 3);
    EXPECT_FALSE(out[4]["complete"].toBool());

    const auto err = jsonLines(r.err);
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(str(err.back()["type"]), "end");
    EXPECT_EQ(err.back()["exitStatus"].toInt(), 1);
    bool progressOfD = false;
    for (const QJsonObject& p : ofType(err, "progress")) {
        progressOfD = progressOfD || str(p["item"]) == "d";
        EXPECT_GE(p["percent"].toDouble(), 0.0);
        EXPECT_LE(p["percent"].toDouble(), 100.0);
    }
    EXPECT_TRUE(progressOfD) << r.err;
    bool missingSaid = false;
    for (const QJsonObject& m : ofType(err, "message"))
        missingSaid = missingSaid || str(m["text"]).find("missing") != std::string::npos;
    EXPECT_TRUE(missingSaid) << r.err;
}

// What was left carries the path as it is named now, the system's reason and its errno name.
TEST_F(RunJson, AProblemCarriesItsPathReasonAndErrnoName) {
    KORVANE_REQUIRE_ROOT();
    ASSERT_EQ(::mkdir((work / "d").c_str(), 0755), 0);
    writeFile(work / "d/locked", "locked");
    const std::string chattr = "chattr +i '" + work / "d/locked" + "' >/dev/null 2>&1";
    if (std::system(chattr.c_str()) != 0) GTEST_SKIP() << "no immutable files here";

    const Finished r = runKorvane(home, {"shred", "--yes", "--json", work / "d"});
    (void)std::system(("chattr -i '" + work / "d/locked" + "' >/dev/null 2>&1").c_str());

    EXPECT_EQ(r.exitCode, 1) << r.err;
    const auto out = jsonLines(r.out);
    ASSERT_EQ(out.size(), 2u) << r.out;
    EXPECT_EQ(str(out[0]["result"]), "not-shredded");
    bool eperm = false;
    for (const QJsonValue& v : out[0]["problems"].toArray()) {
        const QJsonObject p = v.toObject();
        if (str(p["errno"]) != "EPERM") continue;
        eperm = true;
        EXPECT_EQ(str(p["path"]), work / "d/locked");
        EXPECT_EQ(str(p["reason"]), "Operation not permitted");
    }
    EXPECT_TRUE(eperm) << r.out;
    EXPECT_EQ(out[1]["destroyed"].toInteger(), 0);
}

// What a program that runs the fill for the user reads (the windows run it as administrator):
// the volume as given, the fill's figures, and an end.
TEST_F(RunJson, AFreeSpaceFillGivesItsFiguresAndItsOutcome) {
    KORVANE_REQUIRE_ROOT();
    TestVolume volume(work.path(), {.bytes = 32 << 20, .name = "jsonfill"});
    KORVANE_REQUIRE_VOLUME(volume);

    const Finished r = runKorvane(
        home, {"freespace", "--yes", "--json", "--progress=json", "--passes", "1", "jsonfill"}, work.path());

    EXPECT_EQ(r.exitCode, 0) << r.err;
    const auto out = jsonLines(r.out);
    ASSERT_EQ(out.size(), 2u) << r.out;
    EXPECT_EQ(str(out[0]["path"]), "jsonfill");
    EXPECT_TRUE(out[0]["volume"].toBool());
    EXPECT_EQ(str(out[0]["result"]), "destroyed");
    EXPECT_GT(out[0]["bytes"].toInteger(), 0);
    EXPECT_TRUE(out[1]["complete"].toBool());
    const auto err = jsonLines(r.err);
    const auto fill = ofType(err, "progress");
    ASSERT_FALSE(fill.empty()) << r.err;
    bool filled = false;
    for (const QJsonObject& p : fill) {
        // Before the first item the run measures its items: none is under way.
        if (str(p["phase"]) != "measuring") {
            EXPECT_EQ(str(p["item"]), "jsonfill");
        }
        filled = filled || (str(p["phase"]) == "filling-free-space" && p["bytesDone"].toInteger() > 0);
    }
    EXPECT_TRUE(filled) << r.err;
    EXPECT_EQ(str(err.back()["type"]), "end");
    EXPECT_EQ(err.back()["exitStatus"].toInt(), 0);
}

struct ListCase {
    const char* name;
    std::string separator;
    std::vector<std::string> option;
};

class OperandListFrom : public RunJson, public ::testing::WithParamInterface<ListCase> {};

// A list as find writes it: with -0 a name may hold a line end.
TEST_P(OperandListFrom, ShredsEveryNameInTheList) {
    const bool nul = GetParam().separator.size() == 1 && GetParam().separator[0] == '\0';
    const std::vector<std::string> names = {"one", nul ? "two\nlines" : "two words", "-dash"};
    std::string list;
    for (const std::string& n : names) {
        writeFile(work / n, n);
        list += work / n + GetParam().separator;
    }
    writeFile(work / "keep", "kept");
    TempDir lists;
    writeFile(lists / "list", list);
    std::vector<std::string> args = {"shred", "--yes"};
    args.insert(args.end(), GetParam().option.begin(), GetParam().option.end());
    args.push_back(lists / "list");

    const Finished r = runKorvane(home, args);

    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(folderEntries(work.path()), std::vector<std::string>{"keep"});
}

INSTANTIATE_TEST_SUITE_P(Separators, OperandListFrom,
                         ::testing::Values(ListCase{"Lines", "\n", {"--files-from"}},
                                           ListCase{"Nul", std::string(1, '\0'), {"-0", "--files-from"}}),
                         [](const auto& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace korvane::test
