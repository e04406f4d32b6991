// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/Preferences.h"

#include <string>

namespace korvane {

// Sets every table entry to its factoryDefault.
SettingsValues SettingsValues::factoryDefaults() {
    SettingsValues v;
    for (const auto& s : kSettingTable) v.set(s.key, s.factoryDefault);
    return v;
}

// stored_ starts as the values loaded, so saveChangedDefaults compares against what the store
// held. displayed_ is filled by discardDisplayedValues.
Preferences::Preferences(DefaultsStore& store)
    : store_(store),
      cur_(std::make_shared<const SettingsValues>(preferencesFromDefaults(store))),
      stored_(*cur_) {
    discardDisplayedValues();
}

// Readers get a shared snapshot, which stays valid after a later publish replaces cur_.
SettingsSnapshot Preferences::preferences() const {
    std::lock_guard lock(publishMutex_);
    return cur_;
}

// An unknown key name gives nullopt.
std::optional<std::int64_t> Preferences::objectForKey(std::string_view key) const {
    const auto k = settingKeyNamed(key);
    if (!k) return std::nullopt;
    return preferences()->get(*k);
}

// The new snapshot is allocated before the lock is taken, so only the swap happens under it.
void Preferences::publish(SettingsValues values) {
    auto next = std::make_shared<const SettingsValues>(values);
    std::lock_guard lock(publishMutex_);
    cur_.swap(next);
    // The old values die with `next` after the lock is released, or later with the last reader.
}

void Preferences::commitDisplayedValues() {
    // Publishes only when the displayed values differ from the current ones.
    if (*preferences() != displayed_) publish(displayed_);
}

void Preferences::discardDisplayedValues() {
    displayed_ = *preferences();
    if (refresh_) refresh_();
}

// Resets the current and displayed values only; the store is written by a later save.
void Preferences::revertToDefault() {
    publish(SettingsValues::factoryDefaults());
    discardDisplayedValues();
}

void Preferences::saveDefaults() {
    stored_ = *preferences();
    savePreferencesToDefaults(store_, stored_);
}

// Writes only the entries that differ from what was last saved or loaded, then takes the current
// values as the saved ones.
void Preferences::saveChangedDefaults() {
    const SettingsValues now = *preferences();
    for (const auto& s : kSettingTable) {
        if (now.get(s.key) == stored_.get(s.key)) continue;
        saveSetting(store_, s, now.get(s.key));
    }
    stored_ = now;
}

SettingsValues Preferences::preferencesFromDefaults(const DefaultsStore& store) {
    SettingsValues v;
    for (const auto& s : kSettingTable) {
        const std::string key(s.name);
        if (!store.contains(key)) {
            v.set(s.key, s.factoryDefault);
        } else if (s.kind == SettingKind::Boolean) {
            v.set(s.key, store.boolForKey(key) ? 1 : 0);
        } else {
            v.set(s.key, store.integerForKey(key));
        }
    }
    return v;
}

void Preferences::savePreferencesToDefaults(DefaultsStore& store, const SettingsValues& values) {
    for (const auto& s : kSettingTable) saveSetting(store, s, values.get(s.key));
}

void Preferences::saveSetting(DefaultsStore& store, const SettingEntry& s, std::int64_t value) {
    const std::string key(s.name);
    // A value equal to its factory default removes the key, and loading falls back to that same
    // default. Other integers are cut to 32 bits before storing: 4294967301 is stored as 5.
    if (value == s.factoryDefault) {
        store.removeObjectForKey(key);
    } else if (s.kind == SettingKind::Boolean) {
        store.setObject(key, value != 0);
    } else {
        store.setObject(key, static_cast<std::int64_t>(static_cast<std::int32_t>(value)));
    }
}

}  // namespace korvane
