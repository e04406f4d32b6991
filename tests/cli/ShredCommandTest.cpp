// SPDX-License-Identifier: GPL-3.0-or-later
// korvane shred, run as a user runs it.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>

#include "KorvaneProcess.h"
#include "support/ParamNames.h"
#include "support/ScopedTmpfs.h"
#include "support/TempDir.h"
#include "support/TestVolume.h"

namespace korvane::test {
namespace {

using namespace std::chrono_literals;

// This line is printed each time a question is answered by default because standard input is not a
// terminal; the tests count it once per question.
constexpr const char* kNotATerminal = "Answer: No (standard input is not a terminal)";

// Finds an entry whose name starts with "Korvane X Items (", which is the holding folder the log
// names for an item being shredded. Its presence means a shred is under way, and its absence
// afterwards means none was left behind.
bool holdsHoldingFolder(const std::string& folder) {
    for (const auto& name : folderEntries(folder))
        if (name.rfind("Korvane X Items (", 0) == 0) return true;
    return false;
}

// lstat reads the path itself and not a link's target. A path that cannot be read gives 0, so a
// missing file fails any mode check.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class ShredCommand : public ::testing::Test {
protected:
    KorvaneHome home;
    TempDir work;
};

// The tree mixes a plain file, a larger file in a subfolder, a symlink pointing outside, and a
// FIFO.
TEST_F(ShredCommand, YesShredsAFolderTreeAndWritesTheLog) {
    ASSERT_TRUE(setSetting(home, "ActivityLog", "yes"));
    writeFile(work / "outside.txt", "keep");
    ASSERT_EQ(::mkdir((work / "d").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((work / "d/sub").c_str(), 0755), 0);
    writeFile(work / "d/a.txt", "hello");
    makeFileOfSize(work / "d/sub/b.bin", 300000);
    ASSERT_EQ(::symlink((work / "outside.txt").c_str(), (work / "d/link").c_str()), 0);
    ASSERT_EQ(::mkfifo((work / "d/fifo").c_str(), 0600), 0);  // never opened: nothing may hang on it

    // --yes answers the one question with "Yes to all", so no terminal is needed.
    const Finished r = runKorvane(home, {"shred", "--yes", work / "d"});

    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(exists(work / "d"));
    EXPECT_FALSE(holdsHoldingFolder(work.path()));
    EXPECT_EQ(readFile(work / "outside.txt"), "keep") << "a link is shredded as a link";
    EXPECT_NE(r.err.find("== Shred this item? =="), std::string::npos);
    EXPECT_NE(r.err.find("Answer: Yes to all (--yes)"), std::string::npos);

    const std::string log = readFile(home.logFile());
    // The log holds file paths, so it must be readable by its owner only, like the settings file.
    EXPECT_EQ(modeOf(home.logFile()), 0600u);
    for (const std::string& line : std::vector<std::string>{
             " Log opened\r\n", " Settings: Number of writes: Dovrel, Write Pattern: Dovrel \r\n",
             " File name shredding begin\r\n", " File name shredding end\r\n",
             " Shredding Item: " + work.path() + "/Korvane X Items (", " Log closed\r\n"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
    // The tree holds six entries (d, sub, a.txt, b.bin, link, fifo), and the check only sets a
    // lower bound on the success lines.
    EXPECT_GE(occurrences(log, " File shredded successfully: "), 6u) << log;
}

// With standard input not a terminal and confirmations left at their default, every operand is
// asked about and answered No: nothing changes, and the exit status is 1.
TEST_F(ShredCommand, ConfirmationsWithoutATerminalTouchNothing) {
    writeFile(work / "a.txt", "first");
    ASSERT_EQ(::mkdir((work / "d").c_str(), 0755), 0);
    writeFile(work / "d/b.txt", "second");

    const Finished r = runKorvane(home, {"shred", work / "a.txt", work / "d"});

    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(readFile(work / "a.txt"), "first");
    EXPECT_EQ(readFile(work / "d/b.txt"), "second");
    EXPECT_EQ(folderEntries(work.path()), (std::vector<std::string>{"a.txt", "d"}));
    EXPECT_EQ(occurrences(r.err, kNotATerminal), 2u) << r.err;
    EXPECT_NE(r.err.find("korvane: not shredded (answered No): " + work / "a.txt"), std::string::npos)
        << r.err;
}

// Keystrokes sent to korvane's pseudo-terminal, and whether the file should be gone once it ends.
struct TypedAnswer {
    std::string typed;
    bool shredded;
};

class TerminalAnswer : public ShredCommand, public ::testing::WithParamInterface<TypedAnswer> {};

TEST_P(TerminalAnswer, IsTheButtonItNames) {
    writeFile(work / "a.txt", "data");
    KorvaneProcess p(home, {"shred", work / "a.txt"}, Input::Terminal);
    // Typing only after the prompt appears makes sure the answer goes to this question and not to
    // earlier reads.
    ASSERT_TRUE(p.waitForError("Answer [No]: "));
    p.type(GetParam().typed);
    const Finished r = p.wait();

    EXPECT_EQ(r.exitCode, GetParam().shredded ? 0 : 1) << r.err;
    EXPECT_EQ(exists(work / "a.txt"), !GetParam().shredded);
}

// The answers cover a word, a number, a letter, an unknown word that is asked again before "Yes",
// an empty line that takes the default No, an explicit No, and Ctrl-D. rowName builds each test's
// name from its index and the typed text.
INSTANTIATE_TEST_SUITE_P(Answers, TerminalAnswer,
                         ::testing::Values(TypedAnswer{"yes\n", true}, TypedAnswer{"2\n", true},
                                           TypedAnswer{"y\n", true}, TypedAnswer{"maybe\nYes\n", true},
                                           TypedAnswer{"\n", false}, TypedAnswer{"No\n", false},
                                           TypedAnswer{"\x04", false}),
                         [](const auto& row) {
                             return korvane::test::rowName(row.index, row.param.typed);
                         });  // Ctrl-D: end of input

TEST_F(ShredCommand, YesToAllAnswersTheRestOfTheRun) {
    writeFile(work / "a.txt", "1");
    writeFile(work / "b.txt", "2");
    KorvaneProcess p(home, {"shred", work / "a.txt", work / "b.txt"}, Input::Terminal);
    ASSERT_TRUE(p.waitForError("Answer [No]: "));
    p.type("Yes to all\n");
    const Finished r = p.wait();

    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(exists(work / "a.txt"));
    EXPECT_FALSE(exists(work / "b.txt"));
    // The first answer covers the second item too, so the question appears only once.
    EXPECT_EQ(occurrences(r.err, "== Shred this item? =="), 1u) << r.err;
    // On a terminal the progress is one line, redrawn in place.
    const std::size_t status = r.err.find("/a.txt  ");
    ASSERT_NE(status, std::string::npos) << r.err;
    // The status of a.txt is taken from the carriage return before it up to the
    // erase-to-end-of-line sequence after it; a newline in between would mean the progress
    // scrolled.
    const std::size_t begin = r.err.rfind('\r', status);
    const std::size_t end = r.err.find("\x1b[K", status);
    ASSERT_NE(begin, std::string::npos) << r.err;
    ASSERT_NE(end, std::string::npos) << r.err;
    EXPECT_EQ(r.err.substr(begin, end - begin).find('\n'), std::string::npos) << r.err;
}

TEST_F(ShredCommand, AnInterruptAtTheQuestionDeclinesAndStopsTheRun) {
    writeFile(work / "a.txt", "1");
    writeFile(work / "b.txt", "2");
    KorvaneProcess p(home, {"shred", work / "a.txt", work / "b.txt"}, Input::Terminal);
    ASSERT_TRUE(p.waitForError("Answer [No]: "));
    // SIGINT at the prompt answers No and ends the run before anything is touched.
    p.signal(SIGINT);
    const Finished r = p.wait();

    EXPECT_EQ(r.signal, SIGINT) << r.err;
    EXPECT_EQ(readFile(work / "a.txt"), "1");
    EXPECT_EQ(readFile(work / "b.txt"), "2");
    EXPECT_NE(r.err.find("Answer: No (interrupted)"), std::string::npos) << r.err;
    EXPECT_EQ(occurrences(r.err, "== Shred this item? =="), 1u)
        << "the run stops before the next item is asked for";
}

// A file that takes a few seconds to overwrite: 35 passes of random data over 16 MiB, three
// times, on a tmpfs so that the time goes to the passes and not to a busy disk.
class InterruptedShred : public ShredCommand {
protected:
    // Root is needed for the tmpfs. ConfirmFiles no removes the question, so signals reach a shred
    // that is already under way. NumberOfWrites 16 makes big.bin slow enough to interrupt, and
    // small.txt, named after it, is left to be skipped.
    void SetUp() override {
        KORVANE_REQUIRE_ROOT();
        ASSERT_TRUE(fs.mounted()) << fs.error();
        ASSERT_TRUE(setSetting(home, "ActivityLog", "yes"));
        ASSERT_TRUE(setSetting(home, "ConfirmFiles", "no"));
        ASSERT_TRUE(setSetting(home, "NumberOfWrites", "16"));
        makeFileOfSize(fs.path() + "/big.bin", 16 << 20);
        writeFile(fs.path() + "/small.txt", "keep me");
    }
    // Started, and under way with the first item once its holding folder is there.
    std::unique_ptr<KorvaneProcess> startOnBigFile() {
        // EXPECT and not ASSERT is used below, because gtest's ASSERT macros only work in
        // functions that return void.
        auto p = std::make_unique<KorvaneProcess>(
            home, std::vector<std::string>{"shred", fs.path() + "/big.bin", fs.path() + "/small.txt"});
        // The holding folder appearing means big.bin has been taken up, so a signal sent after
        // this falls during its passes.
        EXPECT_TRUE(eventually([&] { return holdsHoldingFolder(fs.path()); }));
        return p;
    }
    // Declared in the derived class, the tmpfs is mounted inside the base's work folder after that
    // folder exists, and unmounted before the folder is removed.
    ScopedTmpfs fs{work.path(), 64 << 20};
};

class InterruptedShredBy : public InterruptedShred, public ::testing::WithParamInterface<int> {};

// Like any program a script runs, korvane dies of the signal (the shell sees 130 or 143 and a
// loop over files stops), but only once the item under way is finished and the log closed.
TEST_P(InterruptedShredBy, FinishesTheItemUnderWayThenDiesOfTheSignal) {
    auto p = startOnBigFile();
    p->signal(GetParam());
    const Finished r = p->wait();

    EXPECT_EQ(r.signal, GetParam()) << r.err;
    // big.bin was finished and is gone, small.txt was never started, and no holding folder was
    // left behind.
    EXPECT_EQ(folderEntries(fs.path()), (std::vector<std::string>{"small.txt"})) << "no half-shredded item";
    EXPECT_EQ(readFile(fs.path() + "/small.txt"), "keep me");
    EXPECT_NE(r.err.find("korvane: finishing " + fs.path() + "/big.bin, then stopping"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("not shredded (interrupted): " + fs.path() + "/small.txt"), std::string::npos)
        << r.err;

    const std::string log = readFile(home.logFile());
    // Only the first item reached the log before the stop was recorded and the log closed.
    EXPECT_EQ(occurrences(log, " Shredding Item: "), 1u) << log;
    EXPECT_NE(log.find(" File->Quit interrupted shredding\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" Log closed\r\n"), std::string::npos) << log;
}

// Both signals are run through the same checks.
INSTANTIATE_TEST_SUITE_P(Signals, InterruptedShredBy, ::testing::Values(SIGINT, SIGTERM));

TEST_F(InterruptedShred, ASecondInterruptEndsAtOnceAndSaysWhatIsLeft) {
    auto p = startOnBigFile();
    p->signal(SIGINT);
    // Waiting for the "then stopping" notice makes sure the first signal was handled before the
    // second one is sent.
    ASSERT_TRUE(p->waitForError("then stopping"));
    p->signal(SIGINT);
    const Finished r = p->wait();
    EXPECT_EQ(r.signal, SIGINT) << r.err;
    // Ending at once leaves big.bin partly overwritten, and the holding folder stays in place;
    // both are named so the user can clean up.
    EXPECT_NE(r.err.find("korvane: " + fs.path() + "/big.bin may be left partly overwritten"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("korvane: a holding folder is left: '" + fs.path() + "/Korvane X Items ("),
              std::string::npos)
        << r.err;
}

// A folder is finished whole: the first interrupt says at once how much of it is left.
TEST_F(InterruptedShred, AnInterruptDuringAFolderSaysHowMuchOfItIsLeft) {
    ASSERT_EQ(::mkdir((fs.path() + "/photos").c_str(), 0755), 0);
    // 40 files of 256 KiB each; the regex below accepts any count left, since how many are done
    // when the signal lands varies.
    for (int i = 0; i < 40; ++i) makeFileOfSize(fs.path() + "/photos/" + std::to_string(i), 256 << 10);
    KorvaneProcess p(home, {"shred", "--yes", fs.path() + "/photos"});
    ASSERT_TRUE(eventually([&] { return holdsHoldingFolder(fs.path()); }));
    p.signal(SIGINT);
    ASSERT_TRUE(p.waitForError("then stopping"));
    const Finished r = p.wait();
    EXPECT_EQ(r.signal, SIGINT) << r.err;
    EXPECT_TRUE(std::regex_search(r.err, std::regex("korvane: finishing " + fs.path() +
                                                    "/photos \\([0-9]+ of 40 files left\\), then stopping; "
                                                    "interrupt again \\(Ctrl-C\\) to stop now\n")))
        << r.err;
}

TEST_F(ShredCommand, AProtectedFolderStopsTheRunAndLeavesTheRestInPlace) {
    ASSERT_TRUE(setSetting(home, "ConfirmFiles", "no"));
    writeFile(work / "a.txt", "1");
    ASSERT_EQ(::mkdir((work / "kestraven").c_str(), 0755), 0);
    writeFile(work / "kestraven/b.txt", "2");
    writeFile(work / "c.txt", "3");

    // With ConfirmFiles off, a.txt is shredded first; b.txt lies in the protected folder and stops
    // the run, so c.txt is never reached and the exit status is 1.
    const Finished r = runKorvane(home, {"shred", work / "a.txt", work / "kestraven/b.txt", work / "c.txt"});

    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_FALSE(exists(work / "a.txt"));
    EXPECT_EQ(readFile(work / "kestraven/b.txt"), "2");
    EXPECT_EQ(readFile(work / "c.txt"), "3");
    EXPECT_NE(
        r.err.find("== Protected folder ==\n" + work / "kestraven/b.txt" +
                   " lies inside a protected folder, whose contents are never shredded. Move it out of that "
                   "folder to shred it. The run stops here.\n  1) OK\nAnswer: OK\n"),
        std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("not shredded (the run stopped before it): " + work / "c.txt"), std::string::npos)
        << r.err;
}

// In a batch (xargs) one vanished file is named and the others are still destroyed, as rm does.
TEST_F(ShredCommand, AMissingOperandAmongThreeLeavesTheOthersShredded) {
    writeFile(work / "a.txt", "1");
    writeFile(work / "b.txt", "2");
    // The missing operand sits between two files that exist, and both of those must still be
    // shredded.
    const Finished r = runKorvane(home, {"shred", "--yes", work / "a.txt", work / "missing", work / "b.txt"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_TRUE(folderEntries(work.path()).empty());
    EXPECT_NE(r.err.find("korvane: cannot shred " + work / "missing" + ": No such file or directory\n"),
              std::string::npos)
        << r.err;
}

// With no reader left on its error stream, a write there can fail or raise SIGPIPE. korvane must
// still finish the shred with exit 0 and not die of a signal.
TEST_F(ShredCommand, AReaderOfItsErrorsThatWentAwayDoesNotStopIt) {
    writeFile(work / "a.txt", "1");
    KorvaneProcess p(home, {"shred", "--yes", work / "a.txt"}, Input::NullWithErrorUnread);
    const Finished r = p.wait();
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_FALSE(exists(work / "a.txt"));
}

TEST_F(ShredCommand, RelativeOperandsAndNamesThatLookLikeOptions) {
    ASSERT_TRUE(setSetting(home, "ActivityLog", "yes"));
    writeFile(work / "-x", "1");
    // "--" ends the options, so "-x" is a file, resolved against work as the current folder.
    const Finished r = runKorvane(home, {"shred", "--yes", "--", "-x"}, work.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(exists(work / "-x"));
    EXPECT_NE(r.err.find("Shred " + work / "-x" + "? "), std::string::npos)
        << "the item by its absolute path\n"
        << r.err;
}

// A shred never quietly turns into free-space shredding: a volume given by its mount point or
// its name is refused before anything is touched, contents and free space alike.
TEST_F(ShredCommand, AVolumeIsRefusedAndPointedToFreespace) {
    // Root is needed to mount the loop volume.
    KORVANE_REQUIRE_ROOT();
    TestVolume volume(work.path(), {.bytes = 24 << 20});
    KORVANE_REQUIRE_VOLUME(volume);
    writeFile(volume.path() + "/keep.txt", "data");

    // A volume is refused however it is given: by its mount point, by a bare name relative to the
    // working folder, or with a trailing slash.
    for (const auto& [operand, cwd] : std::vector<std::pair<std::string, std::string>>{
             {volume.path(), ""}, {"volume", work.path()}, {volume.path() + "/", ""}}) {
        const Finished r = runKorvane(home, {"shred", "--yes", operand}, cwd);
        EXPECT_EQ(r.exitCode, 2) << operand << "\n" << r.err;
        EXPECT_NE(r.err.find(operand + " is a volume: `korvane freespace " + operand +
                             "` shreds its free space; its contents are not shredded as an item"),
                  std::string::npos)
            << r.err;
    }
    EXPECT_EQ(readFile(volume.path() + "/keep.txt"), "data");
    EXPECT_EQ(folderEntries(volume.path()), (std::vector<std::string>{"keep.txt", "lost+found"}));
    // The refusal comes before anything else, so not even a log file is created.
    EXPECT_FALSE(exists(home.logFile()));
}

}  // namespace
}  // namespace korvane::test
