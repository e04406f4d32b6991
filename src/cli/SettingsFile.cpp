// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/SettingsFile.h"

#include "settings-store/SettingsLocation.h"

namespace korvane::cli {

// The members are built in their declared order, so path_, fileStore_ and memoryStore_ exist
// before preferences_ binds to one of them; an empty path leaves fileStore_ null and the
// preferences kept in memory.
SettingsFile::SettingsFile()
    : path_(desktop::settingsFilePath(processEnvironment()).value_or("")),
      fileStore_(path_.empty() ? nullptr : std::make_unique<desktop::QSettingsDefaultsStore>(path_)),
      preferences_(fileStore_ ? static_cast<DefaultsStore&>(*fileStore_) : memoryStore_) {}

Status SettingsFile::save() {
    // With no file store there is nowhere to write, so this is reported as a failure.
    if (!fileStore_) return Error{0, "there is no home folder to keep the settings in"};
    // The preferences are written into the store first, so that sync flushes the new values.
    preferences_.saveDefaults();
    return fileStore_->sync();
}

}  // namespace korvane::cli
