// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ScheduleText.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

#include "schedule/NextRunTime.h"
#include "shred/freespace/FreeSpaceFill.h"

namespace korvane::cli {
namespace {

// A weekday's position is its index here, Sunday being 0 and Saturday 6; parseDay returns it and
// dayWord maps it back.
constexpr std::array<std::string_view, 7> kWeekdays{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                    "Thursday", "Friday", "Saturday"};
// Days of the month are stored as kFirstMonthDay plus their index here, so parseDay adds the index
// and dayWord subtracts kFirstMonthDay again.
constexpr std::array<std::string_view, 3> kMonthDays{"1st", "15th", "28th"};
// The stored interval is the index in this array, so intervalWord accepts only 0 to 2.
constexpr std::array<std::string_view, 3> kIntervals{"daily", "weekly", "monthly"};
constexpr std::array<std::string_view, 5> kDisks{"none", "startup", "others", "local", "all"};
// Parallel to kDisks: the same index gives a setting's name and its meaning, which disksWords
// joins with ": ".
constexpr std::array<std::string_view, 5> kDisksMeaning{
    "no volume but the chosen ones", "the startup volume /",
    "every mounted volume but the startup volume, network and optical ones left out",
    "the startup volume and every other mounted volume, network and optical ones left out",
    "every mounted volume, whatever its file system"};

// The cast to unsigned char keeps std::tolower from getting a negative char, which would be
// undefined behaviour.
std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

template <std::size_t N>
std::string choices(const std::array<std::string_view, N>& words) {
    std::string out;
    for (std::size_t i = 0; i < N; ++i)
        out += (i == 0 ? "" : i + 1 == N ? " or " : ", ") + std::string(words[i]);
    return out;
}

// The message names the option and the rejected text. For example, badValue("interval", "yearly",
// ...) gives "'yearly' is not a value for --interval: it takes daily, weekly or monthly".
Error badValue(std::string_view option, std::string_view text, const std::string& takes) {
    return Error{
        0, "'" + std::string(text) + "' is not a value for --" + std::string(option) + ": it takes " + takes};
}

// A whole decimal number of at most two digits, else -1.
int smallNumber(std::string_view text) {
    // Allowing at most two digits keeps the result within 0 to 99, so the sum cannot overflow.
    // "007" is rejected rather than read as 7.
    if (text.empty() || text.size() > 2) return -1;
    int n = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

std::string joinedList(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& item : items) out += (out.empty() ? "" : ", ") + item;
    return out;
}

// Despite its name, this appends ":00": 7 gives "07:00" and 24 gives "24:00".
std::string twoDigits(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:00", n);
    return text;
}

}  // namespace

// The match is case-insensitive but must be exact, with no prefixes; the result is 0, 1 or 2.
Result<std::int64_t> parseInterval(std::string_view text) {
    const std::string word = lower(text);
    for (std::size_t i = 0; i < kIntervals.size(); ++i)
        if (word == kIntervals[i]) return static_cast<std::int64_t>(i);
    return badValue("interval", text, choices(kIntervals));
}

Result<std::int64_t> parseDay(std::string_view text) {
    const std::string word = lower(text);
    for (std::size_t i = 0; i < kWeekdays.size(); ++i) {
        const std::string name = lower(kWeekdays[i]);
        // Accepts the full name or its first three letters, so "TUE" gives 2 and "thursday" gives
        // 4.
        if (word == name || word == name.substr(0, 3)) return static_cast<std::int64_t>(i);
    }
    for (std::size_t i = 0; i < kMonthDays.size(); ++i) {
        // Drops the two-letter suffix, so "15th" also matches "15" and "1st" matches "1".
        const std::string_view digits = kMonthDays[i].substr(0, kMonthDays[i].size() - 2);
        if (word == kMonthDays[i] || word == digits) return kFirstMonthDay + static_cast<std::int64_t>(i);
    }
    return badValue("day", text, "a weekday (sunday to saturday) or a day of the month (1st, 15th or 28th)");
}

Result<HourPositions> parseHour(std::string_view text) {
    std::string word = lower(text);
    // Spaces are removed first, so "11 pm" reads like "11pm".
    word.erase(std::remove(word.begin(), word.end(), ' '), word.end());
    if (word == "noon") word = "12";
    if (word == "midnight") word = "24";
    int hour = -1;  // 1..24, as a daily run's hour
    // Requiring more than two characters keeps a bare "am" or "pm" out of this branch; smallNumber
    // then rejects it in the other branch.
    if (word.size() > 2 && (word.ends_with("am") || word.ends_with("pm"))) {
        const int n = smallNumber(std::string_view(word).substr(0, word.size() - 2));
        const bool pm = word.ends_with("pm");
        // 12am becomes 24 (midnight ends the day) and 12pm becomes 12; otherwise pm adds 12. So
        // 3pm gives 15 and 3am gives 3.
        if (n >= 1 && n <= 12) hour = n == 12 ? (pm ? 12 : 24) : n + (pm ? 12 : 0);
    } else {
        // Accepts "13:00" as well as "13"; "0" and "25" fail the 1 to 24 range check.
        const std::string_view digits = word.ends_with(":00")
                                            ? std::string_view(word).substr(0, word.size() - 3)
                                            : std::string_view(word);
        if (const int n = smallNumber(digits); n >= 1 && n <= 24) hour = n;
    }
    if (hour < 0) {
        return Error{
            0, "'" + std::string(text) +
                   "' is not a value for --hour: it takes an hour from 1 to 24 (24 is midnight), or 1am to "
                   "12am, 1pm to 12pm"};
    }
    // Splits the hour 1 to 24 into a position 0 to 11 and a half. 1 gives {0,0}, 12 (noon) gives
    // {11,0}, 13 gives {0,1} and 24 (midnight) gives {11,1}.
    return HourPositions{(hour - 1) % 12, hour > 12 ? 1 : 0};
}

Result<std::int64_t> parseDisks(std::string_view text) {
    const std::string word = lower(text);
    for (std::size_t i = 0; i < kDisks.size(); ++i)
        if (word == kDisks[i]) return static_cast<std::int64_t>(i);
    return badValue("disks", text, choices(kDisks));
}

// An out-of-range stored value is described in words rather than rejected, so a damaged record can
// still be shown.
std::string intervalWord(std::int64_t interval) {
    if (interval >= 0 && interval < 3) return std::string(kIntervals[static_cast<std::size_t>(interval)]);
    return "none (" + std::to_string(interval) + " is not daily, weekly or monthly)";
}

// Values 0 to 6 are weekdays and kFirstMonthDay to kTwentyEighthMonthDay are month days; anything
// else is shown as the 1st, with the stray number in parentheses.
std::string dayWord(std::int64_t day) {
    if (day >= 0 && day < 7) return std::string(kWeekdays[static_cast<std::size_t>(day)]);
    if (day >= kFirstMonthDay && day <= kTwentyEighthMonthDay)
        return "the " + std::string(kMonthDays[static_cast<std::size_t>(day - kFirstMonthDay)]);
    return "the 1st (" + std::to_string(day) + " is no day of the list)";
}

std::string hourWords(const ScheduleRecord& record) {
    const int hour = dailyRunHour(record);
    // Only 24 gets the midnight note; its closing parenthesis is what describeSchedule checks for
    // when it appends the later start.
    return hour == 24 ? "24:00 (midnight)" : twoDigits(hour);
}

std::string disksWords(std::int64_t disk) {
    if (disk >= 0 && disk < 5) {
        const auto i = static_cast<std::size_t>(disk);
        return std::string(kDisks[i]) + ": " + std::string(kDisksMeaning[i]);
    }
    return "none (" + std::to_string(disk) + " is no position of the list)";
}

// The Day line appears only for weekly and monthly intervals. A weekly day is clamped into 0 to 6,
// and a monthly day below kFirstMonthDay is shown as the 1st.
std::string describeSchedule(const ScheduleRecord& record, const std::vector<SpecificDisk>& disks,
                             std::time_t now) {
    std::string out = "Interval:        " + intervalWord(record.interval) + "\n";
    if (record.interval == kWeekly) {
        out += "Day:             " + dayWord(std::clamp<std::int64_t>(record.day, 0, 6)) + "\n";
    } else if (record.interval == kMonthly) {
        out +=
            "Day:             " + dayWord(record.day >= kFirstMonthDay ? record.day : kFirstMonthDay) + "\n";
    }
    out += "Hour:            " + hourWords(record);
    // The stored hour is a daily run's; a weekly or monthly run starts an hour later.
    if (record.interval == kWeekly || record.interval == kMonthly) {
        // For example, a daily hour of 23 becomes 24 and is shown as "00:00 the next day", and 24
        // becomes "01:00 the next day".
        const int later = dailyRunHour(record) + 1;
        const std::string at = later >= 24 ? twoDigits(later - 24) + " the next day" : twoDigits(later);
        // If the hour already ends in "(midnight)", the note goes inside the same parentheses:
        // "24:00 (midnight; weekly and monthly runs start an hour later, at 01:00 the next day)".
        if (out.back() == ')') {
            out.back() = ';';
            out += " ";
        } else {
            out += " (";
        }
        out += "weekly and monthly runs start an hour later, at " + at + ")";
    }
    out += "\nVolumes:         " + disksWords(record.disk) + "\n";
    out += "Chosen volumes:  ";
    if (record.specificDisks.empty()) out += "none";
    for (std::size_t i = 0; i < record.specificDisks.size(); ++i) {
        const ChosenVolume& chosen = record.specificDisks[i];
        // Only a disk flagged as chosen with an equal entry counts. A match with a free-space path
        // shows its mount point, an ambiguous match shows how many volumes share the name, and
        // anything else reads "not mounted".
        const auto disk = std::find_if(disks.begin(), disks.end(),
                                       [&](const SpecificDisk& d) { return d.chosen && d.entry == chosen; });
        std::string where = "not mounted";
        if (disk != disks.end() && !disk->freespacePath.empty()) {
            where = disk->mountPoint;
        } else if (disk != disks.end() && disk->place == ChosenPlace::Ambiguous) {
            where =
                "not treated: " + std::to_string(disk->sameNamed.size()) + " mounted volumes have this name";
        }
        out += (i ? ", " : "") + chosen.name + " (" + where + ")";
    }
    out += "\nNext run:        ";
    // The hint takes priority over computing a time. An empty result from nextRunTime is reported
    // as an interval that is not daily, weekly or monthly.
    if (!record.isScheduled()) {
        out += kNothingScheduledHint;
    } else if (const auto next = nextRunTime(record, now)) {
        out += scheduleTimeText(*next);
    } else {
        out += "none: the interval is not daily, weekly or monthly";
    }
    // lastTime is printed exactly as stored in the record.
    out += "\nLast run:        " + record.lastTime + "\n";
    return out;
}

Result<bool> parseTimer(std::string_view text) {
    const std::string word = lower(text);
    // Case-insensitive, so "ON" and "Off" are accepted as well.
    if (word == "on") return true;
    if (word == "off") return false;
    return badValue("timer", text, "on or off");
}

// Gives one line ending in a newline for each of the three timer states; an unknown state carries
// its reason.
std::string timerLine(const UserTimerState& state) {
    std::string out = "Timer:           ";
    switch (state.state) {
        case UserTimerState::State::On:
            out += "on: the schedule also runs while the windows are closed (" +
                   std::string(kScheduleTimerUnit) + ")";
            break;
        case UserTimerState::State::Off:
            out += "off: the schedule runs only while the windows are open (--timer on to change)";
            break;
        case UserTimerState::State::Unknown:
            out += "unknown: " + state.why;
            break;
    }
    return out + "\n";
}

std::string addNotMountedText(const std::string& operand) {
    return "'" + operand + "' is not a mounted volume (korvane volumes lists them)";
}

std::string ambiguousNameText(const std::string& name, const std::vector<std::string>& mountPoints) {
    // The mount points are listed comma-separated, so the user can pick one and repeat the command
    // with it.
    return "'" + name + "' is the name of " + std::to_string(mountPoints.size()) +
           " mounted volumes: give the mount point of the one to choose (" + joinedList(mountPoints) + ")";
}

std::string noIdentityText(const std::string& name, const std::string& mountPoint) {
    return "the volume at " + mountPoint + " cannot be told from the other volumes named '" + name +
           "': the UUID of its file system could not be read (udev does not know it; as root it is read "
           "from the disk)";
}

std::string notChosenText(const std::string& operand) { return "'" + operand + "' is not a chosen volume"; }

std::string ambiguousChosenText(const std::string& name, const std::vector<std::string>& mountPoints) {
    return "'" + name + "' is the name of " + std::to_string(mountPoints.size()) +
           " chosen volumes: give the mount point of the one to drop (" + joinedList(mountPoints) + ")";
}

std::string timerNotSwitchedText(bool on, const std::string& why) {
    return std::string("korvane: the timer was not turned ") + (on ? "on" : "off") + ": " + why;
}

std::string nothingScheduledText() {
    return std::string("nothing is scheduled: ") + kNothingScheduledHint +
           " (korvane schedule set --add VOLUME, or --disks)";
}

std::string notDueText() { return "Not due: the schedule has run since its last moment"; }

std::string anotherRunText() {
    return "Not run: a scheduled run is under way (in the windows or another korvane)";
}

std::string noVolumeMountedText() { return "No volume of the schedule is mounted"; }

std::string lockProblemText(const std::string& problem) {
    return "korvane: runs of the schedule cannot be kept apart: " + problem;
}

std::string volumeOutcomeLine(const ScheduledVolume& v) {
    // The mount point is added only when it is known, as in "Data (/mnt/data)"; the ambiguous case
    // below uses the title alone, since no single mount point applies.
    const std::string name = v.mountPoint.empty() ? v.title : v.title + " (" + v.mountPoint + ")";
    switch (v.result) {
        case VolumeResult::Shredded:
            return "Free space shredded: " + name;
        case VolumeResult::Incomplete:
            return "Free space partly shredded: " + name;
        case VolumeResult::Cancelled:
            return "Free space shredding cancelled: " + name;
        // A volume that was not shredded and one the run never reached get the same outcome line;
        // notReachedText gives the reason for the latter.
        case VolumeResult::NotShredded:
        case VolumeResult::NotReached:
            return "Free space not shredded: " + name;
        case VolumeResult::NotMounted:
            return "Not mounted: " + name;
        case VolumeResult::Ambiguous:
            return "Not shredded, several volumes have its name: " + v.title;
    }
    // Reached only for a result value outside the listed cases.
    return name;
}

// Gives one line per problem sentence, in the order the caller prints them.
std::vector<std::string> volumeProblemLines(const ScheduledVolume& v) {
    std::vector<std::string> lines;
    switch (v.result) {
        case VolumeResult::Cancelled:
            lines.push_back("free space not all shredded: " + v.title +
                            ": the fill was cancelled; its files are removed");
            break;
        case VolumeResult::Ambiguous:
            lines.push_back("free space not shredded: " + v.title + ": it was chosen by name alone, and " +
                            std::to_string(v.sameNamed.size()) + " mounted volumes have it (" +
                            joinedList(v.sameNamed) +
                            "); choose the one to shred by its mount point (korvane schedule set --add "
                            "MOUNTPOINT) and drop the name (--remove " +
                            v.title + ")");
            break;
        default: {
            // The reserve a fill could not reach has a sentence of its own that names the volume.
            std::string why;
            // Reserve problems become lines of their own; all other problems are joined into one
            // "what (reason)" tail, separated by "; ".
            for (const ShredProblem& p : v.problems) {
                if (p.what == kReserveNotOverwritten) {
                    lines.push_back(p.reason);
                } else {
                    why += (why.empty() ? ": " : "; ") + p.what + " (" + p.reason + ")";
                }
            }
            // The header goes first when there is a joined tail, or when no line exists at all, so
            // every call returns at least one line. With one reserve problem and one other
            // problem, the result is the header with that other problem, then the reserve
            // sentence.
            if (!why.empty() || lines.empty()) {
                lines.insert(lines.begin(),
                             "free space not shredded" +
                                 std::string(v.result == VolumeResult::Incomplete ? " completely" : "") +
                                 ": " + v.title + why);
            }
            break;
        }
    }
    return lines;
}

// busy chooses between another fill being under way and the run having stopped before reaching
// this volume.
std::string notReachedText(const ScheduledVolume& v, bool busy) {
    return busy ? "free space not shredded: " + v.title + ": another free-space fill is under way"
                : "not shredded (the run stopped before it): " + v.title;
}

}  // namespace korvane::cli
