// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <stdexcept>

#include "cli/TerminalProgress.h"
#include "platform/UniqueFd.h"

namespace korvane::cli {
namespace {

using namespace std::chrono_literals;

// Tests TerminalProgress when standard error is a pipe rather than a terminal, and its text
// helpers. A nonblocking pipe stands in for the output, and each test reads back what was written.
// A hand-set clock lets a test move time forward, and figures built by one helper feed every
// progress call. Pipe owns both ends of that pipe, each closed by its UniqueFd.
struct Pipe {
    Pipe() {
        int fds[2];
        // O_NONBLOCK lets written() drain the pipe without waiting for more text; failure throws,
        // so the fixture is never built on bad descriptors.
        if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        readEnd.reset(fds[0]);
        writeEnd.reset(fds[1]);
    }
    UniqueFd readEnd;
    UniqueFd writeEnd;
};

// Standard error as a pipe, so not a terminal: plain lines, read back by the test.
class PlainProgress : public ::testing::Test {
protected:
    std::string written() {
        std::string text;
        char buffer[4096];
        ssize_t n;
        // Once the pipe is empty, read returns -1 with EAGAIN and the loop ends. Reading consumes
        // the text, so each call returns only what came since the last one.
        while ((n = ::read(pipe.readEnd.get(), buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<std::size_t>(n));
        return text;
    }
    // The file and byte counts are fixed, so only the fraction, the time left and busy differ
    // between calls; busy also sets the Checking step.
    static DisplayFields fields(double fraction, std::optional<std::int64_t> secondsLeft, bool busy = false) {
        DisplayFields f;
        f.indeterminate = busy;
        f.figures.step = busy ? RunStep::Checking : RunStep::ShreddingNames;
        f.figures.filesDone = 3;
        f.figures.filesTotal = 10;
        f.figures.overwritten = 1 << 20;
        f.figures.toOverwrite = 4 << 20;
        f.figures.fraction = fraction;
        f.figures.secondsLeft = secondsLeft;
        return f;
    }

    Pipe pipe;
    // The clock starts 1000 s past its epoch and moves only when the test adds to now, which the
    // lambda on the next line returns.
    TerminalProgress::Clock::time_point now{TerminalProgress::Clock::time_point{} + 1000s};
    TerminalOutput out{pipe.writeEnd.get()};
    TerminalProgress progress{out, [this] { return now; }};
};

// A log of a cron job: no carriage returns and no line per figure, one line per item done with,
// naming it as the user did, however its files are named meanwhile.
TEST_F(PlainProgress, OneLinePerItemDoneWithTheRunsFigures) {
    progress.setItem("photos");
    progress.setActivity(Activity(Activity::Kind::Overwriting, "8Gj7yr6NpsKBRzpG"));
    for (int i = 0; i < 5; ++i) {
        now += 2s;
        progress.setFields(fields(0.1 * i, 15));
    }
    EXPECT_EQ(written(), "");
    progress.setItem("b.txt");
    // The line uses the last figures given: i = 4 gives 0.1 * 4 = 0.4, written 40.0%, and 15
    // seconds is written 0:15.
    EXPECT_EQ(written(), "korvane: done with photos (run 40.0% done, 0:15 left)\n");
    DisplayFields end = fields(1.0, std::nullopt);
    end.figures.ended = true;
    progress.setFields(end);
    progress.finish();
    EXPECT_EQ(written(), "korvane: done with b.txt (run 100.0% done)\n");
}

TEST_F(PlainProgress, TheBusyStateIsAnItemBoundary) {
    int boundaries = 0;
    progress.setBusyObserver([&] { ++boundaries; });
    progress.setActivity(Activity(Activity::Kind::CheckingItem));
    progress.setFields(fields(0, std::nullopt, true));
    EXPECT_EQ(boundaries, 1);
    progress.setFields(fields(0.2, std::nullopt));  // overwriting a file: no boundary
    EXPECT_EQ(boundaries, 1);
}

// --progress=json: the run's figures as they are, the item as the user named it.
TEST_F(PlainProgress, JsonLinesCarryTheRunsFigures) {
    out.setJsonLines(true);
    progress.setItem("photos");
    progress.setFields(fields(0.4, 15));
    // Figures pass through as they are: 1 << 20 is 1048576 bytes done, 4 << 20 is 4194304 in all,
    // and 0.4 is written as 40.000.
    EXPECT_EQ(written(),
              "{\"type\":\"progress\",\"phase\":\"shredding-names\",\"item\":\"photos\",\"file\":\"\","
              "\"percent\":40.000,\"filesDone\":3,\"filesTotal\":10,\"data\":0,\"bytesDone\":1048576,"
              "\"bytesTotal\":4194304,\"secondsLeft\":15}\n");
}

TEST_F(PlainProgress, FillStateIsPassedOn) {
    std::vector<bool> states;
    progress.setFillObserver([&](bool running) { states.push_back(running); });
    progress.setCancelFreespaceEnabled(true);
    progress.setCancelFreespaceEnabled(false);
    EXPECT_EQ(states, (std::vector<bool>{true, false}));
}

TEST(TerminalText, ControlCharactersOfNamesAreMaskedAndLinesFitTheWidth) {
    EXPECT_EQ(terminalSafe("a\x1b]0;pwned\x07z", false), "a?]0;pwned?z");
    EXPECT_EQ(terminalSafe("line\nnext\ttab", true), "line\nnext\ttab");
    EXPECT_EQ(terminalSafe("line\nnext", false), "line?next");
    EXPECT_EQ(fitToColumns("abcdef", 3), "abc");
    // "\xc3\xa9" is one two-byte UTF-8 character, so two columns keep four bytes.
    EXPECT_EQ(fitToColumns("\xc3\xa9t\xc3\xa9", 2), "\xc3\xa9t") << "never half a character";
    EXPECT_EQ(fitToColumns("ab", 5), "ab");
}

}  // namespace
}  // namespace korvane::cli
