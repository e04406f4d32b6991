// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The shared settings. Workers read the committed values at the moment of use while the main
// thread commits new ones: a reader takes a snapshot (shared ownership of an immutable set of
// values), so it sees the whole old or the whole new values and they stay valid while it uses
// them. Only the main thread writes.
//
// There is one instance per process, made by the front end at start-up and handed to everyone
// who reads settings (no global to reach for from deep inside logic).

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "platform/DefaultsStore.h"
#include "settings/SettingKey.h"

namespace korvane {

class SettingsValues {
public:
    std::int64_t get(SettingKey key) const { return v_[static_cast<std::size_t>(key)]; }
    bool flag(SettingKey key) const { return get(key) != 0; }
    void set(SettingKey key, std::int64_t value) { v_[static_cast<std::size_t>(key)] = value; }
    bool operator==(const SettingsValues&) const = default;

    static SettingsValues factoryDefaults();

private:
    std::array<std::int64_t, kSettingCount> v_{};
};

using SettingsSnapshot = std::shared_ptr<const SettingsValues>;

class Preferences {
public:
    // Loads every setting from the store (factory default where it holds nothing).
    explicit Preferences(DefaultsStore& store);

    // --- readers: any thread ---
    // The committed value of a key; nullopt for a name that is not a setting.
    std::optional<std::int64_t> objectForKey(std::string_view key) const;
    std::int64_t value(SettingKey key) const { return preferences()->get(key); }
    bool flag(SettingKey key) const { return preferences()->flag(key); }
    SettingsSnapshot preferences() const;  // curValues
    bool prefsConfirmFiles() const { return flag(SettingKey::ConfirmFiles); }
    bool prefsConfirmSSD() const { return flag(SettingKey::ConfirmSSD); }
    bool prefsDoDSanitize() const { return flag(SettingKey::DoDSanitize); }
    bool prefsNSA() const { return flag(SettingKey::NSA); }
    bool prefsDoE() const { return flag(SettingKey::DoE); }

    // --- the panel's side: main thread only ---
    const SettingsValues& displayedValues() const { return displayed_; }
    void setDisplayedValue(SettingKey key, std::int64_t value) { displayed_.set(key, value); }
    void commitDisplayedValues();
    void discardDisplayedValues();  // displayed := committed, then the view refresh hook
    void revertToDefault();         // committed := factory defaults, then discardDisplayedValues
    void revert() { discardDisplayedValues(); }
    // Writes the committed values to the store (only those that differ from the defaults).
    void saveDefaults();
    // Writes only the settings whose committed value changed since they were loaded or last
    // saved, so a change another program made to the store meanwhile is kept.
    void saveChangedDefaults();
    // Called after the displayed values were replaced, so a panel can show them (may be empty).
    void setViewRefreshHook(std::function<void()> hook) { refresh_ = std::move(hook); }

    // --- the store ---
    static SettingsValues preferencesFromDefaults(const DefaultsStore& store);
    static void savePreferencesToDefaults(DefaultsStore& store, const SettingsValues& values);
    // One setting as the store keeps it: removed when it is the factory default.
    static void saveSetting(DefaultsStore& store, const SettingEntry& entry, std::int64_t value);

private:
    void publish(SettingsValues values);

    DefaultsStore& store_;
    mutable std::mutex publishMutex_;  // guards only the swap and copy of cur_
    SettingsSnapshot cur_;
    SettingsValues displayed_;
    SettingsValues stored_;  // what the store held for us at load or our last save
    std::function<void()> refresh_;
};

}  // namespace korvane
