// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The schedule of unattended free-space shredding: one record "freespaceScheduleDict" in the
// same settings store as everything else. Its integers are the positions of the schedule
// panel's lists; both front ends read and write the record through Schedule.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/DefaultsStore.h"
#include "platform/Result.h"
#include "schedule/WallClock.h"

namespace korvane {

inline constexpr const char* kScheduleRecordKey = "freespaceScheduleDict";
inline constexpr const char* kNeverRun = "Never";
inline constexpr const char* kNothingScheduledHint = "Select a disk to enable freespace shredding";

enum ScheduleInterval : std::int64_t { kDaily = 0, kWeekly = 1, kMonthly = 2 };
// "D_Day": 0..6 Sunday..Saturday, then the 1st, the 15th and the 28th of the month.
inline constexpr std::int64_t kFirstMonthDay = 7;
inline constexpr std::int64_t kFifteenthMonthDay = 8;
inline constexpr std::int64_t kTwentyEighthMonthDay = 9;

// "D_Disk": which mounted volumes a run takes besides the chosen ones.
enum ScheduleDisks : std::int64_t {
    kNoDisks = 0,
    kStartupDisk = 1,
    kOtherLocalDisks = 2,
    kLocalDisks = 3,
    kAllDisks = 4
};

// A volume chosen one by one. Two volumes may have the same name (two sticks labelled "data"),
// never the same file system UUID: where the UUID could be read when the volume was chosen, a
// run takes the volume by it, and the name only says which volume it was.
struct ChosenVolume {
    std::string name;        // its display name when chosen
    std::string uuid;        // its file system's UUID, "" when unknown (chosen by an older version)
    std::string mountPoint;  // where it was mounted when chosen, for a person to tell which it was
    bool operator==(const ChosenVolume&) const = default;
};

struct ScheduleRecord {
    std::int64_t interval = kDaily;           // "D_Interval"
    std::int64_t day = 0;                     // "D_Day"
    std::int64_t hour = 0;                    // "D_Hour": 0..11, the hour is hour + 1 (+ 12 afternoon)
    std::int64_t ampm = 0;                    // "D_AMPM": 0 morning, 1 afternoon
    std::int64_t disk = kNoDisks;             // "D_Disk"
    std::int64_t nextTime = 0;                // "D_NextTime": written once, never read
    std::string lastTime = kNeverRun;         // "D_LastTime"
    std::vector<ChosenVolume> specificDisks;  // "D_SpecificDisks": in the order chosen
    // "D_ChangedTime": when the schedule was last changed, in the form of "D_LastTime"; "" when
    // no change was recorded. A moment before it is no moment of this schedule.
    std::string changedTime;

    // Nothing is scheduled exactly when no volume is taken by kind and none is chosen by name.
    bool isScheduled() const { return disk != kNoDisks || !specificDisks.empty(); }
    bool operator==(const ScheduleRecord&) const = default;
};

// The record in a defaults store. Keys are "freespaceScheduleDict/D_…", so the INI file shows
// one [freespaceScheduleDict] section; the chosen volumes are laid out as QSettings lays out an
// array ("D_SpecificDisks/size", "D_SpecificDisks/1/name", "D_SpecificDisks/1/uuid", …), which
// a person can edit.
//
// Other programs change the record while this one runs (the windows, "korvane schedule set",
// a scheduled run's end): every change reads the store again first and writes only what it
// changes, so none undoes another's.
class Schedule {
public:
    // Writes pending changes of the store to its file, and takes what other programs wrote to
    // the file since it was last read.
    using Sync = std::function<Status()>;

    // Loads the record, creating what is missing of it (a new record is daily, morning, first
    // hour, no volume, never run) and storing what it created.
    Schedule(DefaultsStore& store, Sync sync, WallClock clock = systemWallClock());
    Schedule(const Schedule&) = delete;
    Schedule& operator=(const Schedule&) = delete;

    // How writing the created parts went (ok when nothing had to be created).
    const Status& creationStatus() const { return created_; }

    ScheduleRecord record() const;
    // Stores the schedule's settings and chosen volumes as given, and now as "D_ChangedTime";
    // "D_LastTime" stays as the store has it. Safe from any thread.
    Status store(const ScheduleRecord& record);
    // Records the end of a run as "D_LastTime", and nothing else.
    Status setLastTime(const std::string& text);
    // Reads the record again from the store, after another program may have changed it.
    Status reload();

private:
    // Reads the record, creating what is missing of it; true when something was created.
    bool loadLocked();
    Status syncLocked();

    DefaultsStore& store_;
    Sync sync_;
    WallClock clock_;
    mutable std::mutex mutex_;
    ScheduleRecord record_;
    Status created_;
};

}  // namespace korvane
