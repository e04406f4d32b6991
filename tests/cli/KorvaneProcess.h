// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs the real korvane program as a child process, the way a user or a script runs it: in a
// home of its own (settings and log never touch the user's), with standard input from
// /dev/null or from a pseudo-terminal the test types into, standard output and error kept.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/UniqueFd.h"
#include "support/TempDir.h"

namespace korvane::test {

// A home folder with its own XDG folders for one test.
class KorvaneHome {
public:
    KorvaneHome();
    const std::string& path() const { return dir_.path(); }
    std::vector<std::string> environment() const;
    std::string settingsFile() const;  // $XDG_CONFIG_HOME/Korvane/Korvane X.ini
    std::string logFile() const;       // $XDG_STATE_HOME/Korvane X/Korvane X Log.txt
    // More of the environment, after the rest ("LC_ALL=C"), each in place of a variable of its
    // name there.
    std::vector<std::string> extraEnvironment;
    // Sets one variable for every program started in this home from now on (TZ,
    // XDG_RUNTIME_DIR, a faked clock), in place of an earlier setting of it.
    void setVariable(const std::string& assignment) {
        const std::string name = assignment.substr(0, assignment.find('=') + 1);
        std::erase_if(extraEnvironment, [&](const std::string& e) { return e.starts_with(name); });
        extraEnvironment.push_back(assignment);
    }
    // The width of the pseudo-terminal of Input::Terminal.
    int terminalColumns = 80;

private:
    TempDir dir_;
};

struct Finished {
    int exitCode = -1;  // -1 when it died of a signal
    int signal = 0;
    std::string out;
    std::string err;  // with a terminal, what the terminal showed
};

enum class Input {
    Null,                  // standard input /dev/null, standard error a file
    Terminal,              // standard input and error a pseudo-terminal
    NullWithErrorUnread,   // standard input /dev/null, standard error a pipe whose reader is gone
    NullWithOutputFull,    // standard input /dev/null, standard output /dev/full (no space left)
    NullWithOutputClosed,  // standard input /dev/null, no standard output at all
};

class KorvaneProcess {
public:
    KorvaneProcess(const KorvaneHome& home, const std::vector<std::string>& args, Input input = Input::Null,
                   const std::string& workingFolder = {});
    // Kills the process if it is still running.
    ~KorvaneProcess();
    KorvaneProcess(const KorvaneProcess&) = delete;
    KorvaneProcess& operator=(const KorvaneProcess&) = delete;

    pid_t pid() const { return pid_; }
    // Terminal: types text as a user would.
    void type(const std::string& text);
    // Waits until standard error (or the terminal) has shown text; false after the timeout.
    bool waitForError(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(60));
    void signal(int signo);
    // Waits for the end; a process still running after the timeout is killed and reported as
    // timed out through exitCode -2.
    Finished wait(std::chrono::seconds timeout = std::chrono::seconds(300));

private:
    void drainTerminal(int timeoutMs);
    std::string errorText();

    TempDir files_;
    pid_t pid_ = -1;
    UniqueFd terminal_;  // the pseudo-terminal's master side
    std::string terminalText_;
    bool finished_ = false;
    Finished result_;
};

// Runs korvane to its end with standard input from /dev/null.
Finished runKorvane(const KorvaneHome& home, const std::vector<std::string>& args,
                    const std::string& workingFolder = {});

// Sets one setting through `korvane settings`; false when that failed.
bool setSetting(const KorvaneHome& home, const std::string& key, const std::string& value);

// How often text occurs in s.
std::size_t occurrences(const std::string& s, const std::string& text);

// The names in a folder ("." and ".." left out); empty when it cannot be read.
std::vector<std::string> folderEntries(const std::string& folder);

// Polls cond every few milliseconds until it holds; false after the timeout.
bool eventually(const std::function<bool()>& cond,
                std::chrono::milliseconds timeout = std::chrono::seconds(60));

}  // namespace korvane::test
