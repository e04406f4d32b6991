// SPDX-License-Identifier: GPL-3.0-or-later
// korvane schedule [show] | set OPTION... | run [--if-due] [-q]: the schedule of unattended
// free-space shredding, in the record the windows' schedule panel keeps. "run" performs a run as
// the windows' timer does, for cron or the systemd timer while the windows are closed.

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/CliSession.h"
#include "cli/Commands.h"
#include "cli/ItemRun.h"
#include "cli/ScheduleText.h"
#include "cli/TerminalOutput.h"
#include "platform/Paths.h"
#include "run/RunDriver.h"
#include "schedule/RunVolumes.h"
#include "schedule/ScheduleRunner.h"
#include "schedule/UserTimer.h"
#include "settings-store/QSettingsDefaultsStore.h"
#include "settings-store/SettingsLocation.h"
#include "volumes/FreespacePath.h"

namespace korvane::cli {
namespace {

// The record lives in the windows' settings file; without a home folder, in memory, and every
// change then fails to be written.
class ScheduleFile {
public:
    ScheduleFile() {
        if (auto path = desktop::settingsFilePath(processEnvironment())) {
            fileStore_ = std::make_unique<desktop::QSettingsDefaultsStore>(*path);
            folder_ = parentPath(*path);
        }
    }
    // The lock of a scheduled run: every program that runs this schedule takes the same one.
    std::string lockPath() const { return scheduleLockPath(processEnvironment(), folder_); }
    DefaultsStore& store() { return fileStore_ ? static_cast<DefaultsStore&>(*fileStore_) : memoryStore_; }
    Schedule::Sync sync() {
        return [this]() -> Status {
            if (!fileStore_) return Error{0, "there is no home folder to keep the schedule in"};
            return fileStore_->sync();
        };
    }

private:
    std::unique_ptr<desktop::QSettingsDefaultsStore> fileStore_;
    InMemoryDefaultsStore memoryStore_;
    std::string folder_ = "/tmp";
};

void print(const std::string& text) { std::fputs(text.c_str(), stdout); }

int notRecorded(const Status& saved) {
    TerminalOutput(STDERR_FILENO).line("korvane: the schedule was not written: " + saved.error().message);
    return kExitNotDone;
}

UserTimerState askTimer() {
    const auto answer = runUserTimerCommand(UserTimerAction::Ask, processEnvironment());
    if (!answer) return {UserTimerState::State::Unknown, answer.error().message};
    return userTimerStateOf(answer.value());
}

int show(const std::vector<OfferedVolume>& offered) {
    ScheduleFile file;
    Schedule schedule(file.store(), file.sync());
    if (!schedule.creationStatus()) return notRecorded(schedule.creationStatus());
    const ScheduleRecord record = schedule.record();
    print(describeSchedule(record, specificDisks(record, offered), std::time(nullptr)));
    print(timerLine(askTimer()));
    return kExitDone;
}

// "/b/data" (or "/b/data/", or a link to it) names the volume mounted there.
const OfferedVolume* volumeAt(const std::string& operand, const std::vector<OfferedVolume>& offered) {
    const auto path = realPath(operand);
    if (!path) return nullptr;
    for (const OfferedVolume& v : offered)
        if (v.volume.mountPoint == *path) return &v;
    return nullptr;
}

// The volume --add names: by its mount point, or by a name that one mounted volume has.
Result<const OfferedVolume*> volumeToAdd(const std::string& operand,
                                         const std::vector<OfferedVolume>& offered) {
    if (const OfferedVolume* v = volumeAt(operand, offered)) return v;
    std::vector<const OfferedVolume*> named;
    for (const OfferedVolume& v : offered)
        if (v.title == operand) named.push_back(&v);
    if (named.empty()) return Error{0, addNotMountedText(operand)};
    if (named.size() > 1) {
        std::vector<std::string> places;
        for (const OfferedVolume* v : named) places.push_back(v->volume.mountPoint);
        return Error{0, ambiguousNameText(operand, places)};
    }
    return named.front();
}

// Chooses a volume: kept with its UUID, so that a run takes that volume and no other of its name.
Status add(ScheduleRecord& r, const std::string& operand, const std::vector<OfferedVolume>& offered) {
    const auto volume = volumeToAdd(operand, offered);
    if (!volume) return volume.error();
    const OfferedVolume& v = *volume.value();
    const bool sameName = std::count_if(offered.begin(), offered.end(),
                                        [&](const OfferedVolume& o) { return o.title == v.title; }) > 1;
    if (v.volume.uuid.empty() && sameName) return Error{0, noIdentityText(v.title, v.volume.mountPoint)};
    // Chosen already (perhaps by name alone, before its UUID was kept): it takes its UUID now.
    for (ChosenVolume& chosen : r.specificDisks) {
        if (findChosenVolume(chosen, offered).volume == &v) {
            chosen = chosenVolumeOf(v);
            return {};
        }
    }
    r.specificDisks.push_back(chosenVolumeOf(v));
    return {};
}

// Drops a chosen volume named by its name (also while it is not mounted) or by its mount point.
Status remove(ScheduleRecord& r, const std::string& operand, const std::vector<OfferedVolume>& offered) {
    const OfferedVolume* at = volumeAt(operand, offered);
    const std::string place = realPath(operand).value_or(operand);
    std::vector<std::size_t> matches;
    for (std::size_t i = 0; i < r.specificDisks.size(); ++i) {
        const ChosenVolume& chosen = r.specificDisks[i];
        const bool named = chosen.name == operand;
        const bool there = at ? findChosenVolume(chosen, offered).volume == at
                              : !chosen.mountPoint.empty() && chosen.mountPoint == place;
        if (named || there) matches.push_back(i);
    }
    if (matches.empty()) return Error{0, notChosenText(operand)};
    if (matches.size() > 1 && !at) {
        std::vector<std::string> places;
        for (std::size_t i : matches) places.push_back(r.specificDisks[i].mountPoint);
        return Error{0, ambiguousChosenText(operand, places)};
    }
    for (auto i = matches.rbegin(); i != matches.rend(); ++i)
        r.specificDisks.erase(r.specificDisks.begin() + static_cast<std::ptrdiff_t>(*i));
    return {};
}

struct Change {
    std::string option;
    std::string value;
};

Result<std::vector<Change>> parseChanges(const std::vector<std::string>& args) {
    static const char* const kOptions[] = {"interval", "day", "hour", "disks", "add", "remove", "timer"};
    std::vector<Change> changes;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        std::optional<std::string> value;
        if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg.resize(eq);
        }
        const bool known =
            arg.starts_with("--") && std::any_of(std::begin(kOptions), std::end(kOptions),
                                                 [&](const char* o) { return arg.substr(2) == o; });
        if (!known) return Error{0, "unknown option '" + args[i] + "' for 'korvane schedule set'"};
        if (!value) {
            if (i + 1 == args.size()) return Error{0, "'" + arg + "' needs a value"};
            value = args[++i];
        }
        changes.push_back({arg.substr(2), *value});
    }
    if (changes.empty()) return Error{0, "'korvane schedule set' needs at least one option"};
    return changes;
}

// The day list fits the interval as the panel fits it: a weekday for weekly, a day of the month
// for monthly. A day the user gave that does not fit is refused.
Status fitDay(ScheduleRecord& r, bool dayGiven) {
    const bool monthDay = r.day >= kFirstMonthDay;
    if (dayGiven) {
        if (r.interval == kDaily)
            return Error{0, "a daily schedule has no day (give --interval weekly or monthly)"};
        if (r.interval == kWeekly && monthDay)
            return Error{0, "a weekly schedule takes a weekday, not a day of the month"};
        if (r.interval == kMonthly && !monthDay)
            return Error{0, "a monthly schedule takes the 1st, 15th or 28th, not a weekday"};
        return {};
    }
    if (r.interval == kWeekly && (r.day < 0 || monthDay)) r.day = 0;
    if (r.interval == kMonthly && (r.day < kFirstMonthDay || r.day > kTwentyEighthMonthDay))
        r.day = kFirstMonthDay;
    return {};
}

int set(const std::vector<std::string>& args, const std::vector<OfferedVolume>& offered) {
    auto changes = parseChanges(args);
    if (!changes) return usageError(changes.error().message, Command::Schedule);
    ScheduleFile file;
    Schedule schedule(file.store(), file.sync());
    ScheduleRecord r = schedule.record();
    bool dayGiven = false;
    std::optional<bool> timer;
    for (const Change& c : changes.value()) {
        if (c.option == "interval") {
            auto v = parseInterval(c.value);
            if (!v) return usageError(v.error().message, Command::Schedule);
            r.interval = v.value();
        } else if (c.option == "day") {
            auto v = parseDay(c.value);
            if (!v) return usageError(v.error().message, Command::Schedule);
            r.day = v.value();
            dayGiven = true;
        } else if (c.option == "hour") {
            auto v = parseHour(c.value);
            if (!v) return usageError(v.error().message, Command::Schedule);
            r.hour = v.value().hour;
            r.ampm = v.value().ampm;
        } else if (c.option == "disks") {
            auto v = parseDisks(c.value);
            if (!v) return usageError(v.error().message, Command::Schedule);
            r.disk = v.value();
        } else if (c.option == "timer") {
            auto v = parseTimer(c.value);
            if (!v) return usageError(v.error().message, Command::Schedule);
            timer = v.value();
        } else if (const Status done =
                       c.option == "add" ? add(r, c.value, offered) : remove(r, c.value, offered);
                   !done) {
            return usageError(done.error().message, Command::Schedule);
        }
    }
    if (const Status fits = fitDay(r, dayGiven); !fits)
        return usageError(fits.error().message, Command::Schedule);
    if (const Status saved = schedule.store(r); !saved) return notRecorded(saved);
    print(describeSchedule(schedule.record(), specificDisks(schedule.record(), offered), std::time(nullptr)));
    if (!timer) return kExitDone;

    const UserTimerAction action = *timer ? UserTimerAction::TurnOn : UserTimerAction::TurnOff;
    const auto done = runUserTimerCommand(action, processEnvironment());
    const UserTimerState now = askTimer();
    print(timerLine(now));
    if (!done || done.value().status != 0) {
        std::string why = done ? done.value().output : done.error().message;
        while (!why.empty() && why.back() == '\n') why.pop_back();
        TerminalOutput(STDERR_FILENO).line(timerNotSwitchedText(*timer, why));
        return kExitNotDone;
    }
    return kExitDone;
}

struct RunOptions {
    RunWhen when = RunWhen::Now;
    bool quiet = false;
};

Result<RunOptions> parseRunOptions(const std::vector<std::string>& args) {
    RunOptions options;
    for (const std::string& arg : args) {
        if (arg == "--if-due") {
            options.when = RunWhen::IfDue;
        } else if (arg == "--quiet" || arg == "-q") {
            options.quiet = true;
        } else {
            return Error{0, "unknown option '" + arg + "' for 'korvane schedule run'"};
        }
    }
    return options;
}

int run(const RunOptions& options) {
    // A reader of standard error that went away must not end a run in the middle of a fill.
    std::signal(SIGPIPE, SIG_IGN);
    // First, before any other thread exists: the signals must be blocked in all of them.
    InterruptWatcher interrupts;
    CliSession session(SessionOptions{AnswerMode::Ask, interrupts.wakeFd(), options.quiet, false});
    ScheduleFile file;
    Schedule schedule(file.store(), file.sync());
    TerminalOutput& err = session.err();
    // Said unless -q: lines that are no problem (cron mails whatever a job writes).
    const auto say = [&](const std::string& line) {
        if (!options.quiet) print(line + "\n");
    };

    // An interrupt cancels a fill under way (its files are removed) and stops before the next
    // volume, as it does for "korvane freespace"; the run still records its end.
    ItemRun interruptible(session, interrupts);
    ScheduleRunner runner(session.engine(), schedule, file.lockPath());
    const ScheduledRunPorts ports{[&] { return session.volumes().volumes(); },
                                  [](const std::string& p) { return freespacePathFor(p); }};
    const ScheduledRunOutcome outcome = runner.run(runner.prepare(options.when, ports));
    if (!outcome.lockProblem.empty()) err.line(lockProblemText(outcome.lockProblem));
    switch (outcome.start) {
        case RunStart::NothingScheduled:
            // A timer turned on with nothing scheduled is no failure of the timer's.
            if (options.when == RunWhen::IfDue) {
                say(nothingScheduledText());
                return kExitDone;
            }
            err.line("korvane: " + nothingScheduledText());
            return kExitNotDone;
        case RunStart::NotDue:
            say(notDueText());
            return kExitDone;
        case RunStart::AnotherRun:
            say(anotherRunText());
            return kExitDone;
        case RunStart::Ran:
            break;
    }
    session.progress().finish();
    // A run stopped by a busy fill left the log open: it ends as the windows end it when they quit.
    session.notifications().post(kLoggerLogNotification, std::string(kQuitInterruptedShreddingLine));
    session.notifications().post(kLoggerCloseNotification);

    bool problems = false;    // something went wrong: exit 1
    bool notMounted = false;  // a chosen volume was not plugged in: exit 3 if nothing else
    bool busySaid = false;
    for (const ScheduledVolume& v : outcome.volumes) {
        say(volumeOutcomeLine(v));
        switch (v.result) {
            case VolumeResult::Shredded:
                break;
            case VolumeResult::NotMounted:
                notMounted = true;
                break;
            case VolumeResult::NotReached: {
                // The first volume not reached met another fill, unless an interrupt stopped the run.
                const bool busy = !interrupts.interrupted() && !busySaid;
                busySaid = busySaid || busy;
                err.line("korvane: " + notReachedText(v, busy));
                problems = true;
                break;
            }
            default:
                for (const std::string& line : volumeProblemLines(v)) err.line("korvane: " + line);
                problems = true;
                break;
        }
    }
    if (outcome.volumes.empty()) say(noVolumeMountedText());
    if (!outcome.saved) {
        err.line("korvane: the end of the run was not recorded: " + outcome.saved.error().message);
        problems = true;
    }
    say("Last run:        " + outcome.lastTime);
    // Everything is finished and said: now die of the signal, as a script expects of a program.
    if (const int signal = interrupts.firstSignal()) {
        std::fflush(nullptr);
        InterruptWatcher::dieOf(signal);
    }
    if (problems) return kExitNotDone;
    return notMounted ? kExitNotMounted : kExitDone;
}

}  // namespace

int runSchedule(const CommandLine& line) {
    const std::vector<std::string>& args = line.operands;
    const std::string action = args.empty() ? "show" : args.front();
    const std::vector<std::string> rest(args.begin() + (args.empty() ? 0 : 1), args.end());
    if (action == "run") {
        const auto options = parseRunOptions(rest);
        if (!options) return usageError(options.error().message, Command::Schedule);
        return run(options.value());
    }
    if (action != "show" && action != "set") {
        return usageError("'" + action + "' is not an action of 'korvane schedule' (show, set or run)",
                          Command::Schedule);
    }
    const CliVolumeDirectory volumes(systemVolumeLister());
    if (action == "show") {
        if (!rest.empty()) return usageError("'korvane schedule show' takes nothing else", Command::Schedule);
        return show(volumes.volumes());
    }
    return set(rest, volumes.volumes());
}

}  // namespace korvane::cli
