// SPDX-License-Identifier: GPL-3.0-or-later
#include "KorvaneProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace korvane::test {
namespace {

// Builds an execve-style array of pointers into the given strings, ending in the nullptr execve
// needs; the pointers stay valid only while those strings are neither changed nor destroyed.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

}  // namespace

KorvaneHome::KorvaneHome() = default;

// The fixed variables come first, then any sanitizer options of the test run itself, then
// extraEnvironment, so an extra assignment can override any of them.
std::vector<std::string> KorvaneHome::environment() const {
    std::vector<std::string> env{
        "HOME=" + path(),
        "XDG_CONFIG_HOME=" + path() + "/config",
        "XDG_STATE_HOME=" + path() + "/state",
        "XDG_CACHE_HOME=" + path() + "/cache",
        "PATH=/usr/bin:/bin",
        "LANG=C.UTF-8",
        "TERM=dumb",
    };
    // A sanitizer build of korvane reports, and suppresses, as the test run says.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"})
        if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
    // Each in place of a variable of its name above.
    for (const std::string& assignment : extraEnvironment) {
        // The name keeps its '=', so "TZ=UTC" replaces "TZ=..." but not "TZX=..."; with no '=',
        // npos + 1 wraps to 0 and the empty name matches every entry.
        const std::string name = assignment.substr(0, assignment.find('=') + 1);
        std::erase_if(env, [&](const std::string& e) { return e.starts_with(name); });
        env.push_back(assignment);
    }
    return env;
}

std::string KorvaneHome::settingsFile() const { return path() + "/config/Korvane/Korvane X.ini"; }
std::string KorvaneHome::logFile() const { return path() + "/state/Korvane X/Korvane X Log.txt"; }

KorvaneProcess::KorvaneProcess(const KorvaneHome& home, const std::vector<std::string>& args, Input input,
                               const std::string& workingFolder) {
    // Everything the child needs (argv, envp, paths, cwd) is built before fork, so the child only
    // opens, duplicates and execs.
    std::vector<std::string> argv{KORVANE_EXECUTABLE};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> envp = home.environment();
    const std::string outPath = files_ / "out";
    const std::string errPath = files_ / "err";
    const std::string cwd = workingFolder.empty() ? home.path() : workingFolder;

    std::string terminalName;
    if (input == Input::Terminal) {
        // O_NOCTTY keeps the test from taking the pseudo-terminal as its own controlling terminal;
        // grantpt and unlockpt must succeed before the child can open the slave side.
        terminal_.reset(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
        if (!terminal_ || ::grantpt(terminal_.get()) != 0 || ::unlockpt(terminal_.get()) != 0)
            throw std::runtime_error("no pseudo-terminal");
        terminalName = ::ptsname(terminal_.get());
        // The terminal is 24 rows high and terminalColumns wide, e.g. 80.
        const struct winsize size { 24, static_cast<unsigned short>(home.terminalColumns), 0, 0 };
        if (::ioctl(terminal_.get(), TIOCSWINSZ, &size) != 0) throw std::runtime_error("terminal size");
    }
    int unread[2] = {-1, -1};
    // The pipe exists only for NullWithErrorUnread; the parent closes both ends after fork, so the
    // child's standard error ends up with no reader.
    if (input == Input::NullWithErrorUnread && ::pipe(unread) != 0) throw std::runtime_error("pipe");
    auto argvp = pointers(argv);
    auto envpp = pointers(envp);

    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // Only async-signal-safe calls from here to exec.
        ::setsid();
        const int in =
            input == Input::Terminal ? ::open(terminalName.c_str(), O_RDWR) : ::open("/dev/null", O_RDONLY);
        const int out = input == Input::NullWithOutputFull
                            ? ::open("/dev/full", O_WRONLY)
                            : ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // With a terminal, standard error shares the slave descriptor with standard input, so what
        // it writes reaches the master and terminalText_.
        int err = input == Input::Terminal ? in : ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (input == Input::NullWithErrorUnread) {
            ::close(unread[0]);
            err = unread[1];
        }
        // Exit codes 120, 121 and 122 tell a failed open, chdir or exec apart from korvane's own
        // codes.
        if (in < 0 || out < 0 || err < 0) ::_exit(120);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        // The close comes after dup2, so descriptor 1 is left closed when the program starts.
        if (input == Input::NullWithOutputClosed) ::close(1);
        if (::chdir(cwd.c_str()) != 0) ::_exit(121);
        ::execve(argvp[0], argvp.data(), envpp.data());
        ::_exit(122);
    }
    if (unread[0] >= 0) {
        ::close(unread[0]);
        ::close(unread[1]);
    }
}

// Kills and reaps a child that wait() did not finish, so no process outlives the test.
KorvaneProcess::~KorvaneProcess() {
    if (!finished_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

void KorvaneProcess::type(const std::string& text) {
    // Does nothing without a terminal; the write result is discarded and a short write is not
    // retried.
    if (!terminal_) return;
    (void)!::write(terminal_.get(), text.data(), text.size());
}

void KorvaneProcess::drainTerminal(int timeoutMs) {
    if (!terminal_) return;
    pollfd p{terminal_.get(), POLLIN, 0};
    // Only the first poll waits up to timeoutMs; after each read the timeout drops to 0, so it
    // keeps reading only what is already there.
    while (::poll(&p, 1, timeoutMs) > 0 && (p.revents & POLLIN)) {
        char buffer[4096];
        const ssize_t n = ::read(terminal_.get(), buffer, sizeof buffer);
        if (n <= 0) return;  // EIO: the child's side is closed
        terminalText_.append(buffer, static_cast<std::size_t>(n));
        timeoutMs = 0;
    }
}

// The terminal text accumulates across calls, while the err file is read again in full each time.
std::string KorvaneProcess::errorText() {
    if (terminal_) {
        drainTerminal(0);
        return terminalText_;
    }
    return exists(files_ / "err") ? readFile(files_ / "err") : std::string();
}

bool KorvaneProcess::waitForError(const std::string& text, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (errorText().find(text) != std::string::npos) return true;
        if (terminal_) {
            // A 10 ms drain also serves as the pause between checks and keeps the terminal from
            // filling up.
            drainTerminal(10);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    return false;
}

void KorvaneProcess::signal(int signo) { ::kill(pid_, signo); }

Finished KorvaneProcess::wait(std::chrono::seconds timeout) {
    // The first result is cached, so later calls return it without waiting again.
    if (finished_) return result_;
    const auto end = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    bool exited = false;
    while (!exited) {
        const pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            exited = true;
        } else if (std::chrono::steady_clock::now() >= end) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            // On a timeout the child is killed and reaped; exitCode -2 marks it, and out is not
            // read.
            finished_ = true;
            result_.exitCode = -2;
            result_.err = errorText();
            return result_;
        } else if (terminal_) {
            drainTerminal(10);  // a full terminal would stop the child's writes
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    finished_ = true;
    // exitCode keeps its default of -1 when the child died of a signal.
    if (WIFEXITED(status)) result_.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result_.signal = WTERMSIG(status);
    // The 50 ms drain picks up terminal output written just before the exit.
    drainTerminal(50);
    result_.err = errorText();
    result_.out = exists(files_ / "out") ? readFile(files_ / "out") : std::string();
    return result_;
}

Finished runKorvane(const KorvaneHome& home, const std::vector<std::string>& args,
                    const std::string& workingFolder) {
    KorvaneProcess process(home, args, Input::Null, workingFolder);
    return process.wait();
}

bool setSetting(const KorvaneHome& home, const std::string& key, const std::string& value) {
    return runKorvane(home, {"settings", key, value}).exitCode == 0;
}

std::size_t occurrences(const std::string& s, const std::string& text) {
    std::size_t count = 0;
    // Searching again after the whole match counts matches without overlap, e.g. "aa" in "aaaa"
    // gives 2.
    for (auto at = s.find(text); at != std::string::npos; at = s.find(text, at + text.size())) ++count;
    return count;
}

std::vector<std::string> folderEntries(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // The error_code overload yields no entries for an unreadable folder instead of throwing.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        names.push_back(entry.path().filename().string());
    // Sorted so that tests can compare the list regardless of directory order.
    std::sort(names.begin(), names.end());
    return names;
}

bool eventually(const std::function<bool()>& cond, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    // cond is checked at least once, even with a zero timeout.
    while (!cond()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace korvane::test
