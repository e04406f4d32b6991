// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A real engine for measuring: real settings, generator, fork writer and run driver, with a front
// end that does nothing (no window to draw, nobody to answer) and offers at most one volume.

#include <optional>
#include <string>
#include <vector>

#include "platform/DefaultsStore.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/ProcessRandom.h"
#include "run/EnginePorts.h"
#include "run/ShreddingEngine.h"
#include "settings/Preferences.h"

namespace korvane::bench {

class QuietDisplay final : public EngineDisplay {
public:
    void setFields(const DisplayFields&) override {}
    void setActivity(const Activity&) override {}
    void setYesToAll(bool) override {}
    void setCancelFreespaceEnabled(bool) override {}
};

class DefaultAnswers final : public QuestionPresenter {
public:
    Answer ask(const Question& q) override { return defaultAnswer(q.kind); }
};

// Offers at most one volume for free-space shredding, as the volume menu would: its free-space
// path is the folder given, its title "Bench". None until a comparison names one.
class OfferedVolume final : public VolumeDirectory {
public:
    std::optional<std::size_t> indexOfFreespacePath(const std::string& path) override {
        return !freespacePath.empty() && path == freespacePath ? std::optional<std::size_t>(0) : std::nullopt;
    }
    std::string pathForDisk(const std::string& text) override {
        return !freespacePath.empty() && text == kTitle ? freespacePath : text;
    }
    std::optional<std::string> getDiskMenuItem(const std::string& path) override {
        return !freespacePath.empty() && path == freespacePath ? std::optional<std::string>(kTitle)
                                                               : std::nullopt;
    }
    std::string freespacePath;  // set before a run, not during one

private:
    static constexpr const char* kTitle = "Bench";
};

class NoWorkspace final : public Workspace {
public:
    std::vector<std::string> mountedLocalVolumePaths() override { return {}; }
    std::vector<std::string> mountedRemovableMedia() override { return {}; }
};

struct BenchEngine {
    InMemoryDefaultsStore store;
    Preferences prefs{store};
    ProcessRandom random;
    InlineMainThread mainThread;
    NotificationCenter notifications;
    QuietDisplay display;
    DefaultAnswers alerts;
    OfferedVolume volumes;
    NoWorkspace workspace;
    ShreddingEngine engine{
        EngineDependencies{prefs, random, mainThread, display, alerts, notifications, volumes, workspace}};

    void set(SettingKey key, std::int64_t value) {
        prefs.setDisplayedValue(key, value);
        prefs.commitDisplayedValues();
    }
};

}  // namespace korvane::bench
