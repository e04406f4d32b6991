// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Settings for the disc tests: a Preferences over an in-memory store whose "OverwritePattern"
// a test sets and commits like the preferences panel does.

#include <cstdint>

#include "platform/DefaultsStore.h"
#include "settings/Preferences.h"

namespace korvane::test {

class PatternSetting {
public:
    explicit PatternSetting(std::int64_t pattern) : prefs_(store_) { set(pattern); }
    void set(std::int64_t pattern) {
        prefs_.setDisplayedValue(SettingKey::OverwritePattern, pattern);
        prefs_.commitDisplayedValues();
    }
    const Preferences& prefs() const { return prefs_; }

private:
    InMemoryDefaultsStore store_;
    Preferences prefs_;
};

}  // namespace korvane::test
