// SPDX-License-Identifier: GPL-3.0-or-later
#include "schedule/ScheduleRecord.h"

#include <algorithm>

#include "schedule/NextRunTime.h"

namespace korvane {
namespace {

std::string key(const char* name) { return std::string(kScheduleRecordKey) + "/" + name; }

const char* const kIntegerKeys[] = {"D_Interval", "D_Day", "D_Hour", "D_AMPM", "D_Disk", "D_NextTime"};

std::int64_t* integerField(ScheduleRecord& r, int i) {
    std::int64_t* fields[] = {&r.interval, &r.day, &r.hour, &r.ampm, &r.disk, &r.nextTime};
    return fields[i];
}

// The schedule's own integers, which a change writes ("D_NextTime" is written once, at creation).
constexpr int kSettingKeys = 5;

std::string disksSizeKey() { return key("D_SpecificDisks") + "/size"; }
std::string diskKey(std::size_t index, const char* field) {
    return key("D_SpecificDisks") + "/" + std::to_string(index + 1) + "/" + field;
}

// A hand-edited file may hold a name that reads as a number or a boolean.
std::string textOf(const DefaultsValue& value) {
    if (const auto* s = std::get_if<std::string>(&value)) return *s;
    if (const auto* i = std::get_if<std::int64_t>(&value)) return std::to_string(*i);
    if (const auto* b = std::get_if<bool>(&value)) return *b ? "true" : "false";
    const double d = std::get<double>(value);
    return std::to_string(d);
}

}  // namespace

Schedule::Schedule(DefaultsStore& store, Sync sync, WallClock clock)
    : store_(store), sync_(std::move(sync)), clock_(std::move(clock)) {
    std::lock_guard lock(mutex_);
    if (loadLocked() && sync_) created_ = sync_();
}

bool Schedule::loadLocked() {
    ScheduleRecord r;
    bool created = false;
    bool hasRecord = false;
    for (const char* name : kIntegerKeys) hasRecord = hasRecord || store_.contains(key(name));
    if (!hasRecord) {
        for (const char* name : kIntegerKeys) store_.setObject(key(name), std::int64_t{0});
        created = true;
    }
    for (int i = 0; i < 6; ++i) *integerField(r, i) = store_.integerForKey(key(kIntegerKeys[i]));

    if (auto last = store_.objectForKey(key("D_LastTime"))) {
        r.lastTime = textOf(*last);
    } else {
        store_.setObject(key("D_LastTime"), std::string(kNeverRun));
        created = true;
    }

    if (store_.contains(disksSizeKey())) {
        const std::int64_t size = store_.integerForKey(disksSizeKey());
        for (std::int64_t i = 0; i < size; ++i) {
            const auto index = static_cast<std::size_t>(i);
            const auto field = [&](const char* name) {
                const auto value = store_.objectForKey(diskKey(index, name));
                return value ? textOf(*value) : std::string();
            };
            // A gap in a hand-edited list is passed over, not read as an empty name.
            ChosenVolume chosen{field("name"), field("uuid"), field("mountPoint")};
            if (!chosen.name.empty()) r.specificDisks.push_back(std::move(chosen));
        }
    } else {
        store_.setObject(disksSizeKey(), std::int64_t{0});
        created = true;
    }
    if (auto changed = store_.objectForKey(key("D_ChangedTime"))) r.changedTime = textOf(*changed);
    record_ = std::move(r);
    return created;
}

Status Schedule::syncLocked() {
    // Also reads what another program wrote to the file meanwhile.
    Status synced = sync_ ? sync_() : Status{};
    if (loadLocked() && synced && sync_) synced = sync_();
    return synced;
}

Status Schedule::reload() {
    std::lock_guard lock(mutex_);
    return syncLocked();
}

ScheduleRecord Schedule::record() const {
    std::lock_guard lock(mutex_);
    return record_;
}

Status Schedule::store(const ScheduleRecord& record) {
    std::lock_guard lock(mutex_);
    // The file as it is now: the chosen volumes another program listed are there to be removed
    // below, and nothing of what this change leaves alone is written back. A file that cannot
    // be written fails the sync below as well, which says so.
    (void)syncLocked();
    const auto previous =
        static_cast<std::size_t>(std::max<std::int64_t>(0, store_.integerForKey(disksSizeKey())));
    ScheduleRecord r = record;
    for (int i = 0; i < kSettingKeys; ++i) store_.setObject(key(kIntegerKeys[i]), *integerField(r, i));
    store_.setObject(disksSizeKey(), static_cast<std::int64_t>(r.specificDisks.size()));
    for (std::size_t i = 0; i < std::max(previous, r.specificDisks.size()); ++i) {
        if (i >= r.specificDisks.size()) {
            for (const char* field : {"name", "uuid", "mountPoint"})
                store_.removeObjectForKey(diskKey(i, field));
            continue;
        }
        const ChosenVolume& chosen = r.specificDisks[i];
        store_.setObject(diskKey(i, "name"), chosen.name);
        // A volume chosen without its UUID keeps no UUID of the volume once in its place.
        for (const auto& [field, value] :
             {std::pair{"uuid", &chosen.uuid}, std::pair{"mountPoint", &chosen.mountPoint}}) {
            if (value->empty()) {
                store_.removeObjectForKey(diskKey(i, field));
            } else {
                store_.setObject(diskKey(i, field), *value);
            }
        }
    }
    store_.setObject(key("D_ChangedTime"), scheduleTimeText(clock_()));
    return syncLocked();
}

Status Schedule::setLastTime(const std::string& text) {
    std::lock_guard lock(mutex_);
    // A change made meanwhile by another program stays as it is.
    (void)syncLocked();
    store_.setObject(key("D_LastTime"), text);
    return syncLocked();
}

}  // namespace korvane
