// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The user's stored defaults in an INI file through QSettings: the settings, the schedule and
// the main window's frame. Names of shredded items can end up in it, so the file is readable by
// its owner only, and a folder made for it too.
//
// Safe to call from any thread: every call takes the store's lock. QSettings also syncs by
// itself from the event loop of the thread that made the store; that sync goes through the
// same lock and the same owner-only step.

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/DefaultsStore.h"
#include "platform/Result.h"

namespace korvane::desktop {

class QSettingsDefaultsStore final : public DefaultsStore {
public:
    // `path` is the INI file (settingsFilePath() in the application). Nothing is made on disk
    // until a change is synced.
    explicit QSettingsDefaultsStore(std::string path);
    ~QSettingsDefaultsStore() override;  // syncs pending changes
    QSettingsDefaultsStore(const QSettingsDefaultsStore&) = delete;
    QSettingsDefaultsStore& operator=(const QSettingsDefaultsStore&) = delete;

    // An INI file gives back every value it read as text ("true", "12"); such an entry comes back
    // as a string and the core's typed readings convert it. Booleans and integers set in this
    // process come back typed until the file is read again.
    std::optional<DefaultsValue> objectForKey(const std::string& key) const override;
    void setObject(const std::string& key, const DefaultsValue& value) override;
    void removeObjectForKey(const std::string& key) override;

    // Writes pending changes to the file now, and takes what another program wrote to it since
    // it was last read (QSettings merges: a key changed here wins over the file's).
    Status sync();
    const std::string& path() const { return path_; }

private:
    class Settings;
    Status syncLocked();

    mutable std::mutex mutex_;
    std::string path_;
    std::unique_ptr<Settings> settings_;
    bool dirty_ = false;
};

}  // namespace korvane::desktop
