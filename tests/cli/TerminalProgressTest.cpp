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

struct Pipe {
    Pipe() {
        int fds[2];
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
        while ((n = ::read(pipe.readEnd.get(), buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<std::size_t>(n));
        return text;
    }
    static DisplayFields fields(const char* percent, const char* done, const char* total, bool busy = false) {
        return DisplayFields{busy ? 50.0 : 0.0, busy, percent, total, done};
    }

    Pipe pipe;
    TerminalProgress::Clock::time_point now{TerminalProgress::Clock::time_point{} + 1000s};
    TerminalOutput out{pipe.writeEnd.get()};
    TerminalProgress progress{out, [this] { return now; }};
};

TEST_F(PlainProgress, ALineAtMostEverySecondAndNoneForTheIdleDisplay) {
    progress.setFields(fields("00.00%", "0", "0"));
    progress.setActivity(Activity());
    EXPECT_EQ(written(), "") << "the idle state between steps";

    progress.setActivity(Activity(Activity::Kind::Overwriting, "FreeSpace.0"));
    progress.setFields(fields("25.00%", "1048576", "4194304"));
    EXPECT_EQ(written(), "FreeSpace.0\n") << "no figures yet";
    now += 500ms;
    progress.setFields(fields("50.00%", "2097152", "4194304"));
    EXPECT_EQ(written(), "") << "too soon";
    now += 600ms;
    progress.setFields(fields("75.00%", "3145728", "4194304"));
    EXPECT_EQ(written(), "FreeSpace.0  75.00%  3.00 MiB of 4.00 MiB  0:00 left\n");
}

TEST_F(PlainProgress, TheBusyStateIsAnItemBoundaryAndShowsNoFigures) {
    int boundaries = 0;
    progress.setBusyObserver([&] { ++boundaries; });
    progress.setActivity(Activity(Activity::Kind::CheckingItem));
    progress.setFields(fields("00.00%", "0", "0", true));
    EXPECT_EQ(boundaries, 1);
    EXPECT_EQ(written(), "checking for protected folders\n");
    progress.setFields(fields("100.00%", "131072", "0"));  // overwriting a file: no boundary
    EXPECT_EQ(boundaries, 1);
}

// The user's item by the name the user gave, with the bytes overwritten for it alone (the run's
// counter still holds the items before it, and the engine's label is a random name), and a time
// left from what the item will take.
TEST_F(PlainProgress, AnItemShowsItsOwnFigures) {
    progress.setActivity(Activity(Activity::Kind::Overwriting, "first"));
    progress.setFields(fields("100.00%", "5242880", "1048576"));
    (void)written();
    progress.setItem("big.bin", 300 << 20, 12 << 20);
    progress.setActivity(Activity(Activity::Kind::Overwriting, "8Gj7yr6NpsKBRzpG"));
    now += 2s;
    progress.setFields(fields("100.00%", "7340032", "1048576"));
    EXPECT_EQ(written(), "big.bin  2.00 MiB overwritten  item 300 MiB\n");
    now += 2s;
    progress.setFields(fields("100.00%", "11534336", "1048576"));
    EXPECT_EQ(written(), "big.bin  6.00 MiB overwritten  item 300 MiB  2.00 MiB/s  0:03 left\n");

    progress.clearItem();
    progress.setActivity(Activity(Activity::Kind::FillingFreeSpace, "Root"));
    now += 2s;
    progress.setFields(fields("50.00%", "1048576", "2097152"));
    EXPECT_EQ(written(), "free space of Root  50.00%  1.00 MiB of 2.00 MiB\n")
        << "a fill keeps the run's figures";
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
    EXPECT_EQ(fitToColumns("\xc3\xa9t\xc3\xa9", 2), "\xc3\xa9t") << "never half a character";
    EXPECT_EQ(fitToColumns("ab", 5), "ab");
}

}  // namespace
}  // namespace korvane::cli
