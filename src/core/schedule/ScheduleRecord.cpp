// SPDX-License-Identifier: GPL-3.0-or-later
#include "schedule/ScheduleRecord.h"

#include <algorithm>

namespace korvane {
namespace {

std::string key(const char* name) { return std::string(kScheduleRecordKey) + "/" + name; }

const char* const kIntegerKeys[] = {"D_Interval", "D_Day", "D_Hour", "D_AMPM", "D_Disk", "D_NextTime"};

std::int64_t* integerField(ScheduleRecord& r, int i) {
    std::int64_t* fields[] = {&r.interval, &r.day, &r.hour, &r.ampm, &r.disk, &r.nextTime};
    return fields[i];
}

std::string disksSizeKey() { return key("D_SpecificDisks") + "/size"; }
std::string diskNameKey(std::size_t index) {
    return key("D_SpecificDisks") + "/" + std::to_string(index + 1) + "/name";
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

Schedule::Schedule(DefaultsStore& store, Sync sync) : store_(store), sync_(std::move(sync)) {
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
            // A gap in a hand-edited list is passed over, not read as an empty name.
            if (auto name = store_.objectForKey(diskNameKey(static_cast<std::size_t>(i)))) {
                if (std::string text = textOf(*name); !text.empty())
                    r.specificDisks.push_back(std::move(text));
            }
        }
    } else {
        store_.setObject(disksSizeKey(), std::int64_t{0});
        created = true;
    }
    record_ = std::move(r);
    return created;
}

Status Schedule::reload() {
    std::lock_guard lock(mutex_);
    // Syncing also reads what another program (the command line) wrote to the file meanwhile.
    Status synced = sync_ ? sync_() : Status{};
    if (loadLocked() && synced && sync_) synced = sync_();
    return synced;
}

ScheduleRecord Schedule::record() const {
    std::lock_guard lock(mutex_);
    return record_;
}

Status Schedule::store(const ScheduleRecord& record) {
    std::lock_guard lock(mutex_);
    const std::size_t previous =
        static_cast<std::size_t>(std::max<std::int64_t>(0, store_.integerForKey(disksSizeKey())));
    record_ = record;
    for (std::size_t i = record_.specificDisks.size(); i < previous; ++i)
        store_.removeObjectForKey(diskNameKey(i));
    return writeLocked();
}

Status Schedule::setLastTime(const std::string& text) {
    std::lock_guard lock(mutex_);
    record_.lastTime = text;
    return writeLocked();
}

Status Schedule::writeLocked() {
    for (int i = 0; i < 6; ++i) store_.setObject(key(kIntegerKeys[i]), *integerField(record_, i));
    store_.setObject(key("D_LastTime"), record_.lastTime);
    store_.setObject(disksSizeKey(), static_cast<std::int64_t>(record_.specificDisks.size()));
    for (std::size_t i = 0; i < record_.specificDisks.size(); ++i)
        store_.setObject(diskNameKey(i), record_.specificDisks[i]);
    return sync_ ? sync_() : Status{};
}

}  // namespace korvane
