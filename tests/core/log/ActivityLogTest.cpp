// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "LogTestSupport.h"
#include "log/ActivityLog.h"
#include "platform/DefaultsStore.h"
#include "run/ShreddingEngine.h"
#include "support/TempDir.h"

namespace korvane {
namespace {

using test::modeOf;
using test::readFile;
using test::writeFile;

// A fixed clock value handed to every logger, so each expected line can be built with the same
// stamp.
constexpr std::time_t kNow = 1709644029;

// Builds one expected line as the logger writes it: stamp, a space, the text as given, then CR LF.
std::string line(const std::string& text) { return logTimeStamp(kNow) + " " + text + "\r\n"; }

// Uses lstat, so a symlink yields its own inode. Returns 0 when nothing is there, so
// before-and-after comparisons work without a file.
ino_t inodeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

class ActivityLogTest : public ::testing::Test {
protected:
    // Each test starts with a logger whose view updates run at once on the calling thread. Tests
    // that need queued or threaded updates reset this one and call make with another MainThread.
    ActivityLogTest() : logger(make(inlineMain)) {}

    // Every logger built here shares the fixture's preferences, notification center, view, fixed
    // clock, log path and shredder. A second logger therefore hears the same notifications as the
    // first unless that one is reset.
    std::unique_ptr<ActivityLog> make(MainThread& mainThread) {
        return std::make_unique<ActivityLog>(ActivityLogDependencies{
            prefs, center, mainThread, view, [] { return kNow; }, path, shredder.shredder()});
    }
    // The displayed value is only seen by the logger once it is committed, so both steps are
    // needed.
    void setLogging(bool on) {
        prefs.setDisplayedValue(SettingKey::ActivityLog, on ? 1 : 0);
        prefs.commitDisplayedValues();
    }
    // The logger is driven only through notifications posted on the shared center, never through
    // direct calls.
    void open() { center.post(kLoggerOpenNotification); }
    void log(std::string text) { center.post(kLoggerLogNotification, std::move(text)); }
    void close() { center.post(kLoggerCloseNotification); }
    // Makes the log's folders first, so a test can start with an older log already at the path.
    void writeOldLog(const std::string& text) {
        ASSERT_TRUE(makeFolders(folder).ok());
        writeFile(path, text);
    }

    test::TempDir dir;
    std::string folder = dir / "state/Korvane X";
    std::string path = folder + "/Korvane X Log.txt";
    InMemoryDefaultsStore store;
    Preferences prefs{store};
    NotificationCenter center;
    InlineMainThread inlineMain;
    test::RecordingLogView view;
    // Records each shred request. Tests read the zeroed bytes of the old inode back through a
    // descriptor they kept open.
    test::ZeroingShredder shredder;
    std::unique_ptr<ActivityLog> logger;
};

// One row for each way a run can leave the file untouched: logging off when the log is opened, or
// lines and a close with no open at all.
struct QuietCase {
    const char* name;
    bool logging;
    bool opened;
    bool oldFile;
};

class ActivityLogQuiet : public ActivityLogTest, public ::testing::WithParamInterface<QuietCase> {};

// Logging off, or lines and a close with no log open (quitting with no run under way): no
// file is made, and an existing one keeps its content and its inode.
TEST_P(ActivityLogQuiet, RunLeavesTheFileAlone) {
    const QuietCase& c = GetParam();
    setLogging(c.logging);
    if (c.oldFile) writeOldLog("previous\r\n");
    // Taken before the run, so an equal inode afterwards shows the file was neither replaced nor
    // renamed over. It is 0 when there is no file.
    const ino_t inode = inodeOf(path);

    if (c.opened) open();
    log("File shredded successfully: /home/u/a.txt");
    log("File->Quit interrupted shredding");
    close();

    EXPECT_FALSE(logger->isOpen());
    EXPECT_TRUE(shredder.calls().empty());
    if (c.oldFile) {
        EXPECT_EQ(readFile(path), "previous\r\n");
        EXPECT_EQ(inodeOf(path), inode);
    } else {
        EXPECT_FALSE(test::exists(dir / "state"));
    }
    // An open with logging off tells the view so; with no open, the view hears nothing at all.
    if (c.opened)
        EXPECT_EQ(view.texts(), std::vector<std::string>{"<logging off at open>"});
    else
        EXPECT_TRUE(view.texts().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ActivityLogQuiet,
                         ::testing::Values(QuietCase{"LoggingOff", false, true, false},
                                           QuietCase{"LoggingOffOldFile", false, true, true},
                                           QuietCase{"NoLogOpen", true, false, true}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(ActivityLogTest, RunReplacesTheOldLogAfterOverwritingIt) {
    setLogging(true);
    writeOldLog("2024-01-01 00:00:00 +0000 File shredded successfully: /secret\r\n");
    // Kept open, so the old inode's bytes and link count can still be read after the logger has
    // replaced it.
    const UniqueFd old(::open(path.c_str(), O_RDONLY));
    ASSERT_TRUE(old);

    open();
    log("Overwrite: 1 pass");
    log("File shredded successfully: /home/u/a.txt");
    EXPECT_TRUE(logger->isOpen());
    close();

    // Every line, including the opening and closing ones, carries the same stamp, because the
    // clock is fixed.
    const std::string expected = line("Log opened") + line("Overwrite: 1 pass") +
                                 line("File shredded successfully: /home/u/a.txt") + line("Log closed");
    EXPECT_EQ(readFile(path), expected);
    EXPECT_FALSE(logger->isOpen());
    // The old log was overwritten while it still had its name, then unlinked.
    ASSERT_EQ(shredder.calls().size(), 1u);
    EXPECT_EQ(shredder.calls()[0].path, path);
    EXPECT_TRUE(shredder.calls()[0].regularFileThere);
    char bytes[16];
    // The first sixteen bytes of the old inode now read as zeros, left there by the zeroing
    // shredder.
    ASSERT_EQ(::pread(old.get(), bytes, sizeof bytes, 0), 16);
    EXPECT_EQ(std::string(bytes, 16), std::string(16, '\0'));
    struct stat st {};
    ASSERT_EQ(::fstat(old.get(), &st), 0);
    // A link count of 0 means no name is left pointing at the old inode.
    EXPECT_EQ(st.st_nlink, 0u);
    // The view followed every line and ends on the file's text.
    const std::vector<std::string> texts = view.texts();
    // Four updates: one for the open, one for each of the two lines, and one for the close. The
    // last equals the file.
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0], line("Log opened"));
    EXPECT_EQ(texts[3], expected);
}

TEST_F(ActivityLogTest, TwoRunsLeaveOnlyTheSecondInAnOwnerOnlyFile) {
    setLogging(true);
    open();
    log("first run");
    close();
    open();
    log("second run");
    close();

    EXPECT_EQ(readFile(path), line("Log opened") + line("second run") + line("Log closed"));
    EXPECT_EQ(shredder.calls().size(), 1u);  // the first run's file; none was there before it
    // The file and both folder levels made for it are owner-only.
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(dir / "state"), 0700u);
}

// A second open while a log is open writes another opening line into the same log rather than
// starting afresh, so the unclosed run survives to the file.
TEST_F(ActivityLogTest, RunThatNeverClosedIsKeptForTheNext) {
    setLogging(true);
    open();
    log("first run");
    open();
    log("second run");
    close();

    EXPECT_EQ(readFile(path), line("Log opened") + line("first run") + line("Log opened") +
                                  line("second run") + line("Log closed"));
}

// "ActivityLog" counts when a log opens, not while it is open or closed.
TEST_F(ActivityLogTest, SettingIsReadOnlyAtOpen) {
    setLogging(true);
    open();
    log("a");
    setLogging(false);
    log("b");
    open();  // off now: says so, and the open log stays without a new first line
    EXPECT_EQ(view.last(), "<logging off at open>");
    log("c");
    EXPECT_EQ(view.last(), line("Log opened") + line("a") + line("b") + line("c"));
    close();
    const std::string written = line("Log opened") + line("a") + line("b") + line("c") + line("Log closed");
    EXPECT_EQ(readFile(path), written);

    // This open happens while logging is off, so turning logging on afterwards starts nothing. The
    // line and the close leave the file as it was written.
    open();
    setLogging(true);
    log("d");
    close();
    EXPECT_EQ(readFile(path), written);
}

TEST_F(ActivityLogTest, TextsAreWrittenAsPostedAndReadBackByteForByte) {
    setLogging(true);
    const std::string utf8 =
        "File shredded successfully: /home/u/Gr\xC3\xB6\xC3\x9F"
        "e \xE3\x83\x95 \xF0\x9F\x97\x91";
    open();
    log(utf8);
    log("ends in a line feed\n");
    log("two\r\nlines");
    log("caf\xE9.txt");  // a Latin-1 file name: the log must stay UTF-8
    close();

    // The Latin-1 byte is mended on the way in, to the same replacement bytes the Utf8Text rows
    // expect. Line feeds and CR LF inside a text are kept as posted.
    const std::string expected = line("Log opened") + line(utf8) + line("ends in a line feed\n") +
                                 line("two\r\nlines") + line("caf\xEF\xBF\xBD.txt") + line("Log closed");
    EXPECT_EQ(readFile(path), expected);
    // Setting the view first shows that showLog puts the file's text back, rather than leaving the
    // view as it was.
    view.setText("before");
    logger->showLog();
    EXPECT_EQ(view.last(), expected);
}

// A symlink at the log path points to a file outside. The link is replaced by a regular file, its
// target keeps its bytes, and no shred is asked for, since the link is no old log.
TEST_F(ActivityLogTest, LinkPlantedAtTheLogPathIsNotFollowed) {
    setLogging(true);
    const std::string outside = dir / "outside.txt";
    writeFile(outside, "precious");
    ASSERT_TRUE(makeFolders(folder).ok());
    ASSERT_EQ(::symlink(outside.c_str(), path.c_str()), 0);

    open();
    log("line");
    close();

    EXPECT_EQ(readFile(outside), "precious");
    EXPECT_TRUE(shredder.calls().empty());
    EXPECT_TRUE(test::isRegularFile(path));
    EXPECT_EQ(readFile(path), line("Log opened") + line("line") + line("Log closed"));
}

// A log that cannot be written is not lost in silence: the observer and the view hear the file
// and the system's reason, until a close writes its file again.
TEST_F(ActivityLogTest, ALogThatCannotBeWrittenIsSaidUntilOneIs) {
    setLogging(true);
    // A plain file where the first folder level belongs makes making the folders fail with
    // ENOTDIR.
    writeFile(dir / "state", "a file where the log's folder belongs");
    std::vector<LogWriteFailure> heard;
    // The observer is set after construction and before the open, so it hears the failure of the
    // write at close.
    logger->setWriteFailureObserver([&](const LogWriteFailure& failure) { heard.push_back(failure); });

    open();
    log("line");
    close();

    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].path, path);
    EXPECT_EQ(heard[0].code, ENOTDIR) << heard[0].message;
    EXPECT_EQ(logger->lastWriteFailure(), heard[0]);
    // The note names the path and the errno number and ends in a blank line before the log's own
    // text.
    const std::string said = "<not written: " + path + ": " + std::to_string(ENOTDIR) + ">\n\n";
    EXPECT_EQ(view.last(), said + line("Log opened") + line("line") + line("Log closed"));
    logger->showLog();
    // showLog keeps the note in front; with no file written, the body is <empty>.
    EXPECT_EQ(view.last(), said + "<empty>");

    // Removing the blocking file lets the next close write. That clears the stored failure without
    // calling the observer again.
    ASSERT_EQ(::unlink((dir / "state").c_str()), 0);
    open();
    close();
    EXPECT_EQ(heard.size(), 1u);
    EXPECT_FALSE(logger->lastWriteFailure());
    logger->showLog();
    EXPECT_EQ(view.last(), line("Log opened") + line("Log closed"));
}

// Setups for showLog: an open log, an older file, no file, a non-UTF-8 file, a symlink, or a FIFO
// at the log path.
enum class ShowSetup { OpenLogAndFile, File, NoFile, Latin1File, LinkToLog, Fifo };

struct ShowCase {
    const char* name;
    ShowSetup setup;
    bool logging;
    std::function<std::string()> expected;
};

class ActivityLogShow : public ActivityLogTest, public ::testing::WithParamInterface<ShowCase> {};

TEST_P(ActivityLogShow, ShowsTheFirstThatApplies) {
    const ShowCase& c = GetParam();
    setLogging(true);
    switch (c.setup) {
        case ShowSetup::OpenLogAndFile:
            writeOldLog(line("older"));
            open();
            log("x");
            break;
        case ShowSetup::File:
            writeOldLog(line("older"));
            break;
        case ShowSetup::NoFile:
            break;
        case ShowSetup::Latin1File:
            writeOldLog("caf\xE9\r\n");
            break;
        case ShowSetup::LinkToLog:
            writeFile(dir / "elsewhere.txt", line("older"));
            ASSERT_TRUE(makeFolders(folder).ok());
            ASSERT_EQ(::symlink((dir / "elsewhere.txt").c_str(), path.c_str()), 0);
            break;
        case ShowSetup::Fifo:
            ASSERT_TRUE(makeFolders(folder).ok());
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
            break;
    }
    // Logging is on while the setup opens or writes, and is then set per case, so showLog sees the
    // setting as it stands when called.
    setLogging(c.logging);
    // A sentinel text: the cases that must leave the view alone expect it back unchanged.
    view.setText("before");

    logger->showLog();

    EXPECT_EQ(view.last(), c.expected());
}

// In these rows, an open log shows over the older file even with logging off, and a readable file
// shows whatever the setting. With no file, the placeholder depends on the setting, while a
// Latin-1 file, a symlink to a readable log and a FIFO all leave the sentinel.
INSTANTIATE_TEST_SUITE_P(
    Cases, ActivityLogShow,
    ::testing::Values(
        ShowCase{"OpenLog", ShowSetup::OpenLogAndFile, false, [] { return line("Log opened") + line("x"); }},
        ShowCase{"File", ShowSetup::File, false, [] { return line("older"); }},
        ShowCase{"NoFileLoggingOn", ShowSetup::NoFile, true, [] { return std::string("<empty>"); }},
        ShowCase{"NoFileLoggingOff", ShowSetup::NoFile, false, [] { return std::string("<logging off>"); }},
        // What cannot be read as a UTF-8 file leaves the view as it was.
        ShowCase{"Latin1File", ShowSetup::Latin1File, true, [] { return std::string("before"); }},
        ShowCase{"LinkToLog", ShowSetup::LinkToLog, true, [] { return std::string("before"); }},
        ShowCase{"Fifo", ShowSetup::Fifo, true, [] { return std::string("before"); }}),
    [](const auto& row) { return std::string(row.param.name); });

// The view is updated later, on the main thread, with the text as it stands then: updates
// queued meanwhile fold into one, and an update queued before the close shows the closed log.
TEST_F(ActivityLogTest, ViewUpdatesAreQueuedAndFolded) {
    // The fixture's logger is dropped, so only the queued one answers the notifications.
    logger.reset();
    test::ManualMainThread mainThread;
    const auto queued = make(mainThread);
    setLogging(true);

    open();
    log("a");
    EXPECT_TRUE(view.texts().empty());
    // The open and the line queued one update, not two, because requests queued meanwhile fold
    // into one.
    EXPECT_EQ(mainThread.pending(), 1u);
    mainThread.runPending();
    EXPECT_EQ(view.texts(), std::vector<std::string>{line("Log opened") + line("a")});

    log("b");
    close();
    // The line and the close fold into one update. It runs after the close, so it shows the closed
    // file's text.
    EXPECT_EQ(mainThread.pending(), 1u);
    mainThread.runPending();
    EXPECT_EQ(view.texts().size(), 2u);
    EXPECT_EQ(view.last(), readFile(path));

    // The showLog request is queued first. The view text set after it is overwritten when the
    // request runs, with the file as it stands then.
    queued->showLog();
    view.setText("before");
    mainThread.runPending();
    EXPECT_EQ(view.last(), readFile(path));

    // The latest request wins: here the word that logging is off.
    open();
    log("c");
    setLogging(false);
    // Opening with logging off queues the note after the line's update, and the folded update
    // shows only the note.
    open();
    mainThread.runPending();
    EXPECT_EQ(view.last(), "<logging off at open>");
    log("d");
    // A later line still goes to the log left open, and its text then replaces the note.
    mainThread.runPending();
    EXPECT_EQ(view.last(), line("Log opened") + line("c") + line("d"));
}

// Workers post lines while two others close the log. Every line posted before the close is in
// the file whole and in posting order; those after it are dropped; the file is written once.
TEST_F(ActivityLogTest, ConcurrentLinesAndClosesLoseOrTearNothing) {
    // Only the threaded logger may hear the posts, or two loggers would write the same file.
    logger.reset();
    test::ThreadedMainThread mainThread;
    const auto threaded = make(mainThread);
    setLogging(true);
    // With an old file present, exactly one shred is expected, however many closes arrive.
    writeOldLog("previous\r\n");
    constexpr int kWorkers = 4;
    constexpr int kLines = 300;

    open();
    std::atomic<int> posted{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < kWorkers; ++w)
        threads.emplace_back([&, w] {
            for (int i = 0; i < kLines; ++i) {
                log("worker " + std::to_string(w) + " line " + std::to_string(i));
                posted.fetch_add(1);
            }
        });
    for (int c = 0; c < 2; ++c)
        threads.emplace_back([&] {
            while (posted.load() < kWorkers * kLines / 3) std::this_thread::yield();
            close();
        });
    for (auto& t : threads) t.join();
    // Runs every view update still queued before the file and the view are compared.
    mainThread.drain();

    const std::string text = readFile(path);
    EXPECT_FALSE(threaded->isOpen());
    // Two closes, yet one shred of the previous file: only one close replaced it.
    EXPECT_EQ(shredder.calls().size(), 1u);
    EXPECT_EQ(view.last(), text);

    const std::string prefix = logTimeStamp(kNow) + " ";
    std::vector<std::string> bodies;
    // Splits the text on CR LF. A missing terminator means a line was torn or cut short.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << "unterminated line at " << at;
        const std::string whole = text.substr(at, end - at);
        ASSERT_TRUE(whole.starts_with(prefix)) << whole;
        bodies.push_back(whole.substr(prefix.size()));
        at = end + 2;
    }
    ASSERT_GE(bodies.size(), 2u);
    EXPECT_EQ(bodies.front(), "Log opened");
    EXPECT_EQ(bodies.back(), "Log closed");
    std::vector<int> next(kWorkers, 0);
    // Skips the opening and closing lines. Each worker's numbers must rise by one from 0, so no
    // line of a worker is lost or reordered before the point where its lines stop.
    for (std::size_t k = 1; k + 1 < bodies.size(); ++k) {
        int w = -1, i = -1;
        ASSERT_EQ(std::sscanf(bodies[k].c_str(), "worker %d line %d", &w, &i), 2) << bodies[k];
        ASSERT_TRUE(w >= 0 && w < kWorkers);
        EXPECT_EQ(i, next[static_cast<std::size_t>(w)]++) << "worker " << w;
        // Rebuilding the body from the parsed numbers catches extra text that sscanf would ignore.
        EXPECT_EQ(bodies[k], "worker " + std::to_string(w) + " line " + std::to_string(i));
    }
    int total = 0;
    for (int n : next) total += n;
    // At least the 400 lines posted before either close was called must be there.
    EXPECT_GE(total, kWorkers * kLines / 3);

    // showLog runs on the main thread, and the drain waits for its view update.
    mainThread.invoke([&] { threaded->showLog(); });
    mainThread.drain();
    EXPECT_EQ(view.last(), text);
}

// A long run with the window following: each update hands the view only the lines it lacks, and
// a new log or a fixed text replaces the whole.
TEST_F(ActivityLogTest, AViewThatTakesAppendsIsHandedEachLineOnce) {
    // Its counters show how updates arrived: the text it holds, the bytes handed over, and the
    // number of whole-text replacements.
    test::AppendingLogView appending;
    test::ManualMainThread main;
    const auto logger2 = std::make_unique<ActivityLog>(ActivityLogDependencies{
        prefs, center, main, appending, [] { return kNow; }, "", shredder.shredder()});
    // Reset after logger2 is made, so the lines are counted by that logger alone.
    logger.reset();  // only the logger under test hears the notifications
    setLogging(true);
    open();
    main.runPending();
    std::string expected = line("Log opened");
    for (int i = 0; i < 200; ++i) {
        log("item " + std::to_string(i));
        expected += line("item " + std::to_string(i));
        // Updates run only after every third line, so lines queued meanwhile must be handed as one
        // append of just the missing bytes.
        if (i % 3 == 0) main.runPending();  // the main thread lags now and then
    }
    main.runPending();
    EXPECT_EQ(appending.shown, expected);
    EXPECT_EQ(appending.handedBytes, expected.size()) << "no line was handed twice";
    // Only the first update handed the whole text; every later one appended.
    EXPECT_EQ(appending.wholeTexts, 1);

    close();
    main.runPending();
    EXPECT_EQ(appending.shown, expected + line("Log closed"));
    open();
    main.runPending();
    EXPECT_EQ(appending.shown, line("Log opened")) << "a new log starts the view afresh";
}

}  // namespace
}  // namespace korvane
