// SPDX-License-Identifier: GPL-3.0-or-later
// The same run of many one-line files through the windows (offscreen, the whole application as
// main() builds it) with the activity log off and on, and through the command line. What is
// timed is a person's wait: from Shred List to the window showing the run's end, and the
// `korvane shred` process from start to exit.
//
// Usage: korvane_windows_bench [--files N] [--runs N] [--dir FOLDER] [--korvane PATH]

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "desktop/app/Application.h"
#include "desktop/log/LogWindow.h"

namespace {

using namespace korvane;
using namespace korvane::desktop;
using Clock = std::chrono::steady_clock;

// Defaults for the command-line flags; KORVANE_CLI_EXECUTABLE is a macro that the build defines.
struct Options {
    int files = 4000;
    int runs = 3;
    std::string dir = "/var/tmp";
    std::string korvane = KORVANE_CLI_EXECUTABLE;
};

// The folder is removed first, so every run starts from exactly count files. sync() flushes their
// creation to disk, so that writing them out does not fall inside the timed part.
void makeFiles(const std::string& folder, int count) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    for (int i = 0; i < count; ++i) {
        std::ofstream(folder + "/file" + std::to_string(i) + ".txt") << "line " << i << "\n";
    }
    ::sync();
}

// Each value is committed straight away, so the settings are in force before the run starts.
void setSetting(Preferences& p, SettingKey key, std::int64_t value) {
    p.setDisplayedValue(key, value);
    p.commitDisplayedValues();
}

enum class LogMode { Off, OnWindowHidden, OnWindowShown };

// Builds a new Application for every measurement, so nothing carries over between runs. Quitting,
// opening links and console output are stubbed out, and the power-assertion buses are connections
// under a name that nothing opened.
double timeWindows(const std::string& work, const std::string& folder, LogMode log) {
    ApplicationOptions options = ApplicationOptions::fromEnvironment();
    // With no settings path, the settings live only in memory and the file on disk is left
    // untouched.
    options.settingsPath.reset();  // in memory
    options.logFilePath = work + "/log.txt";
    options.hooks.exitApplication = [](int) {};
    options.hooks.openUrl = [](const QUrl&) { return true; };
    options.hooks.console = [](const std::string&) {};
    options.hooks.powerBuses = [] {
        const QDBusConnection none(QStringLiteral("korvane-bench-no-bus"));
        return PowerAssertionBuses{none, none};
    };
    Application app(options);
    app.finishLaunching();
    Preferences& prefs = app.preferences();
    // Confirmations are turned off so that no dialog stops the run. As the comments say,
    // NumberOfWrites 2 is one pass and pattern 3 is zeros, matching what the command line is
    // given.
    setSetting(prefs, SettingKey::ConfirmFiles, 0);
    setSetting(prefs, SettingKey::ConfirmFolders, 0);
    setSetting(prefs, SettingKey::ConfirmSSD, 0);
    setSetting(prefs, SettingKey::NumberOfWrites, 2);    // one pass
    setSetting(prefs, SettingKey::OverwritePattern, 3);  // zeros
    setSetting(prefs, SettingKey::ActivityLog, log == LogMode::Off ? 0 : 1);
    // The log window is shown only in the third mode; the second mode logs with the window hidden.
    if (log == LogMode::OnWindowShown) app.logWindow().showLog(app.logger());
    // Pending events, such as the log window showing, are handled before the clock starts.
    QCoreApplication::processEvents();

    // The folder is dropped onto the list before start, so only Shred List and the run are timed.
    app.controller().acceptDrop({folder});
    const auto start = Clock::now();
    app.controller().shredListItems();
    QEventLoop loop;
    QTimer poll;
    // Polling every 5 ms for the workers to stop bounds the timing error at about one poll
    // interval.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!app.engine().workersRunning()) loop.quit();
    });
    poll.start(5);
    loop.exec();
    QCoreApplication::processEvents();  // the end state, as the window shows it
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // A folder that still exists means the run did not finish its work, and this is reported on
    // stderr.
    if (std::filesystem::exists(folder)) std::fprintf(stderr, "the windows left %s behind\n", folder.c_str());
    return seconds;
}

// Forks and execs the program with stdin on /dev/null. stdout and stderr also go to /dev/null
// unless KORVANE_BENCH_VERBOSE is set. Returns the exit status, or 128 plus the signal number.
int runProcess(const std::vector<std::string>& args) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // Never a question on a terminal: the benchmark answers nothing.
        // A child that cannot be kept quiet would skew the figures: it does not run.
        if (!std::freopen("/dev/null", "r", stdin)) ::_exit(127);
        if (!std::getenv("KORVANE_BENCH_VERBOSE")) {
            if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr))
                ::_exit(127);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // For example, a child killed by signal 9 returns 137, the same as a shell reports.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// --yes is passed so that the command line asks nothing, like the windows with confirmations off.
double timeCli(const Options& o, const std::string& folder) {
    const auto start = Clock::now();
    const int status = runProcess({o.korvane, "shred", "--yes", folder});
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (status != 0) std::fprintf(stderr, "korvane shred exited %d\n", status);
    return seconds;
}

// Sorts a copy and takes the element at size/2: for three values that is the middle one, for four
// values the upper middle one (index 2).
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char* argv[]) {
    Options o;
    // Flags are read in flag/value pairs; a lone last argument with no value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i], value = argv[i + 1];
        if (flag == "--files")
            o.files = std::stoi(value);
        else if (flag == "--runs")
            o.runs = std::stoi(value);
        else if (flag == "--dir")
            o.dir = value;
        else if (flag == "--korvane")
            o.korvane = value;
        else {
            std::fprintf(stderr, "unknown option %s\n", flag.c_str());
            return 2;
        }
    }
    std::string work = o.dir + "/korvane-windows-bench-XXXXXX";
    if (!::mkdtemp(work.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    // The application and the command line keep their settings and logs in here.
    const std::string home = work + "/home";
    std::filesystem::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (home + "/state").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    // The runtime folder is made with mode 0700, the mode the XDG base directory rules require for
    // XDG_RUNTIME_DIR.
    const std::string runtime = work + "/runtime";
    ::mkdir(runtime.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

    // The QApplication exists before any Application is built in timeWindows, and it lives for
    // every run.
    QApplication qtApp(argc, argv);
    const std::string folder = work + "/files";
    // These give the command line the same settings that timeWindows gives the windows, stored
    // under the redirected home. Each string is split at its first blank into a name and a value.
    for (const char* s : {"ConfirmFiles no", "ConfirmFolders no", "ConfirmSSD no", "NumberOfWrites 2",
                          "OverwritePattern 3", "ActivityLog no"}) {
        const std::string setting(s);
        const auto blank = setting.find(' ');
        runProcess({o.korvane, "settings", setting.substr(0, blank), setting.substr(blank + 1)});
    }

    std::vector<double> off, on, shown, cli;
    for (int run = 0; run < o.runs; ++run) {
        // The order changes from run to run, so no side always finds the disk warmed up.
        for (int step = 0; step < 4; ++step) {
            // The first mode of each run moves on by one: run 0 goes 0,1,2,3, run 1 goes 1,2,3,0,
            // and so on.
            switch ((step + run) % 4) {
                case 0:
                    makeFiles(folder, o.files);
                    off.push_back(timeWindows(work, folder, LogMode::Off));
                    break;
                case 1:
                    makeFiles(folder, o.files);
                    on.push_back(timeWindows(work, folder, LogMode::OnWindowHidden));
                    break;
                case 2:
                    makeFiles(folder, o.files);
                    shown.push_back(timeWindows(work, folder, LogMode::OnWindowShown));
                    break;
                case 3:
                    makeFiles(folder, o.files);
                    cli.push_back(timeCli(o, folder));
                    break;
            }
        }
        // The per-run figures go to stderr, so stdout carries only the final table.
        std::fprintf(
            stderr,
            "run %d: windows log off %.2f s, log on %.2f s, log window shown %.2f s, korvane %.2f s\n",
            run + 1, off.back(), on.back(), shown.back(), cli.back());
    }
    // The windows with the log off are compared against the command line, and both log-on cases
    // are compared against log off.
    const double c = median(cli), f = median(off);
    std::printf("| %d one-line files, median of %d | seconds | against |\n|---|---|---|\n", o.files, o.runs);
    std::printf("| korvane shred | %.2f | |\n", c);
    std::printf("| windows, log off | %.2f | %.2fx korvane |\n", f, f / c);
    std::printf("| windows, log on (window hidden) | %.2f | %.2fx log off |\n", median(on), median(on) / f);
    std::printf("| windows, log on (window shown) | %.2f | %.2fx log off |\n", median(shown),
                median(shown) / f);
    // Removes the files, the redirected home and the runtime folder together.
    std::filesystem::remove_all(work);
    return 0;
}
