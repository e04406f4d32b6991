// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The settings as the windows keep them: the desktop's settings file through its own QSettings
// store, loaded into the shared Preferences. Without a home folder there is no file: the
// settings are then the factory defaults, held in memory.

#include <memory>
#include <string>

#include "platform/DefaultsStore.h"
#include "platform/Result.h"
#include "settings-store/QSettingsDefaultsStore.h"
#include "settings/Preferences.h"

namespace korvane::cli {

class SettingsFile {
public:
    SettingsFile();
    SettingsFile(const SettingsFile&) = delete;
    SettingsFile& operator=(const SettingsFile&) = delete;

    Preferences& preferences() { return preferences_; }
    // Empty when there is no file.
    const std::string& path() const { return path_; }
    // Writes the committed settings to the file, now.
    Status save();

private:
    std::string path_;
    std::unique_ptr<desktop::QSettingsDefaultsStore> fileStore_;
    InMemoryDefaultsStore memoryStore_;
    Preferences preferences_;
};

}  // namespace korvane::cli
