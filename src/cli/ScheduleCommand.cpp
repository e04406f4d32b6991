// SPDX-License-Identifier: GPL-3.0-or-later
// korvane schedule [show] | set OPTION... | run: the schedule of unattended free-space
// shredding, in the record the windows' schedule panel keeps. "run" performs a run now as the
// windows' timer does, for cron or a systemd timer on a machine without the windows.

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
        if (auto path = desktop::settingsFilePath(processEnvironment()))
            fileStore_ = std::make_unique<desktop::QSettingsDefaultsStore>(*path);
    }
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
};

void print(const std::string& text) { std::fputs(text.c_str(), stdout); }

int notRecorded(const Status& saved) {
    TerminalOutput(STDERR_FILENO).line("korvane: the schedule was not written: " + saved.error().message);
    return kExitNotDone;
}

int show(const std::vector<OfferedVolume>& offered) {
    ScheduleFile file;
    Schedule schedule(file.store(), file.sync());
    if (!schedule.creationStatus()) return notRecorded(schedule.creationStatus());
    const ScheduleRecord record = schedule.record();
    print(describeSchedule(record, specificDisks(record, offered), std::time(nullptr)));
    return kExitDone;
}

// The title of an offered volume named by its title or by its mount point.
std::optional<std::string> offeredTitle(const std::string& operand,
                                        const std::vector<OfferedVolume>& offered) {
    for (const OfferedVolume& v : offered)
        if (v.title == operand) return v.title;
    if (const auto path = realPath(operand)) {
        for (const OfferedVolume& v : offered)
            if (v.volume.mountPoint == *path) return v.title;
    }
    return std::nullopt;
}

struct Change {
    std::string option;
    std::string value;
};

Result<std::vector<Change>> parseChanges(const std::vector<std::string>& args) {
    static const char* const kOptions[] = {"interval", "day", "hour", "disks", "add", "remove"};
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
    for (const Change& c : changes.value()) {
        Status ok;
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
        } else if (c.option == "add") {
            const auto title = offeredTitle(c.value, offered);
            if (!title) {
                return usageError("'" + c.value + "' is not a mounted volume (korvane volumes lists them)",
                                  Command::Schedule);
            }
            if (std::find(r.specificDisks.begin(), r.specificDisks.end(), *title) == r.specificDisks.end())
                r.specificDisks.push_back(*title);
        } else {
            // A chosen volume may be removed by its name while it is not mounted.
            std::string title = c.value;
            if (std::find(r.specificDisks.begin(), r.specificDisks.end(), title) == r.specificDisks.end())
                title = offeredTitle(c.value, offered).value_or(c.value);
            const auto it = std::find(r.specificDisks.begin(), r.specificDisks.end(), title);
            if (it == r.specificDisks.end())
                return usageError("'" + c.value + "' is not a chosen volume", Command::Schedule);
            r.specificDisks.erase(it);
        }
    }
    if (const Status fits = fitDay(r, dayGiven); !fits)
        return usageError(fits.error().message, Command::Schedule);
    if (const Status saved = schedule.store(r); !saved) return notRecorded(saved);
    print(describeSchedule(r, specificDisks(r, offered), std::time(nullptr)));
    return kExitDone;
}

int run() {
    // A reader of standard error that went away must not end a run in the middle of a fill.
    std::signal(SIGPIPE, SIG_IGN);
    // First, before any other thread exists: the signals must be blocked in all of them.
    InterruptWatcher interrupts;
    CliSession session(SessionOptions{AnswerMode::Ask, interrupts.wakeFd()});
    ScheduleFile file;
    Schedule schedule(file.store(), file.sync());
    const ScheduleRecord record = schedule.record();
    TerminalOutput& err = session.err();
    if (!record.isScheduled()) {
        err.line(std::string("korvane: nothing is scheduled: ") + kNothingScheduledHint +
                 " (korvane schedule set --add VOLUME, or --disks)");
        return kExitNotDone;
    }

    const std::vector<OfferedVolume> offered = session.volumes().volumes();
    const std::vector<SpecificDisk> disks = specificDisks(record, offered);
    const std::vector<std::string> list =
        volumesOfRun(record, offered, disks, [](const std::string& p) { return freespacePathFor(p); });

    bool done = true;
    for (const SpecificDisk& d : disks) {
        if (d.chosen && d.freespacePath.empty()) {
            err.line("korvane: not mounted, skipped: " + d.title);
            done = false;
        }
    }

    // An interrupt cancels a fill under way (its files are removed) and stops before the next
    // volume, as it does for "korvane freespace"; the run still records its end.
    ItemRun interruptible(session, interrupts);
    ScheduleRunner runner(session.engine(), schedule);
    const ScheduledRunOutcome outcome = runner.run(list);
    session.progress().finish();
    // A run stopped by a busy fill left the log open: it ends as the windows end it when they quit.
    session.notifications().post(kLoggerLogNotification, std::string(kQuitInterruptedShreddingLine));
    session.notifications().post(kLoggerCloseNotification);

    std::vector<std::string> shredded;
    std::vector<std::string> reported;
    bool busySaid = false;
    for (const EntryReport& entry : outcome.report.entries) {
        reported.push_back(entry.entry);
        const std::string title = session.engine().volumeTitle(entry.entry);
        if (entry.result == EntryResult::Destroyed) {
            shredded.push_back(title);
            continue;
        }
        done = false;
        if (entry.result == EntryResult::NotReached) {
            // The first volume not reached met another fill, unless an interrupt stopped the run.
            const bool busy = !interrupts.interrupted() && !busySaid;
            busySaid = busySaid || busy;
            err.line(busy ? "korvane: free space not shredded: " + title +
                                ": another free-space fill is under way"
                          : "korvane: not shredded (the run stopped before it): " + title);
            continue;
        }
        std::string why;
        for (const ShredProblem& p : entry.problems)
            why += (why.empty() ? ": " : "; ") + p.what + " (" + p.reason + ")";
        err.line("korvane: free space not shredded" +
                 std::string(entry.result == EntryResult::Incomplete ? " completely" : "") + ": " + title +
                 why);
    }
    for (const std::string& entry : outcome.notReached) {
        if (std::find(reported.begin(), reported.end(), entry) != reported.end()) continue;
        err.line("korvane: not shredded (the run stopped before it): " + session.engine().volumeTitle(entry));
        done = false;
    }
    if (list.empty()) err.line("korvane: no volume of the schedule is mounted");
    if (!outcome.saved) {
        err.line("korvane: the end of the run was not recorded: " + outcome.saved.error().message);
        done = false;
    }
    std::string summary = "Free space shredded: ";
    for (std::size_t i = 0; i < shredded.size(); ++i) summary += (i ? ", " : "") + shredded[i];
    if (shredded.empty()) summary += "none";
    print(summary + "\nLast run:        " + outcome.lastTime + "\n");
    // Everything is finished and said: now die of the signal, as a script expects of a program.
    if (const int signal = interrupts.firstSignal()) {
        std::fflush(nullptr);
        InterruptWatcher::dieOf(signal);
    }
    return done ? kExitDone : kExitNotDone;
}

}  // namespace

int runSchedule(const CommandLine& line) {
    const std::vector<std::string>& args = line.operands;
    const std::string action = args.empty() ? "show" : args.front();
    const std::vector<std::string> rest(args.begin() + (args.empty() ? 0 : 1), args.end());
    if (action == "run") {
        if (!rest.empty()) return usageError("'korvane schedule run' takes nothing else", Command::Schedule);
        return run();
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
