// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Stand-ins for what a front end gives the engine: a display that records what it was told,
// alerts answered from a script, volume lookups from a table, and a harness that wires a real
// engine (real settings, generator and notification centre) to them.

#include <chrono>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/DefaultsStore.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/ProcessRandom.h"
#include "run/ShreddingEngine.h"
#include "settings/Preferences.h"

namespace korvane::test {

class RecordingDisplay final : public EngineDisplay {
public:
    void setFields(const DisplayFields& f) override {
        std::function<void(const DisplayFields&)> hook;
        {
            std::lock_guard l(m);
            fields.push_back(f);
            hook = onFields;
        }
        if (hook) hook(f);
    }
    void setActivity(const Activity& a) override {
        std::lock_guard l(m);
        activities.push_back(a);
    }
    void setYesToAll(bool c) override {
        std::lock_guard l(m);
        yesToAll.push_back(c);
    }
    void setCancelFreespaceEnabled(bool e) override {
        std::lock_guard l(m);
        cancelEnabled.push_back(e);
    }

    std::mutex m;
    std::vector<DisplayFields> fields;
    std::vector<Activity> activities;
    std::vector<bool> yesToAll;
    std::vector<bool> cancelEnabled;
    // Runs on every setFields, outside the lock (a test acting "mid-run").
    std::function<void(const DisplayFields&)> onFields;
};

// Answers questions in order from a script; with the script empty, answers each question's
// default. Every question asked is kept for the test to inspect. An optional hook runs on each
// (for example to cancel a fill from the "main thread" while the worker waits).
class ScriptedAlerts final : public QuestionPresenter {
public:
    Answer ask(const Question& a) override {
        std::function<void(const Question&)> hook;
        Answer answer = defaultAnswer(a.kind);
        {
            std::lock_guard l(m);
            shown.push_back(a);
            if (!answers.empty()) {
                answer = answers.front();
                answers.pop_front();
            }
            hook = onAlert;
        }
        if (hook) hook(a);
        return answer;
    }
    // The kinds asked so far, in order.
    std::vector<Question::Kind> kinds() {
        std::lock_guard l(m);
        std::vector<Question::Kind> out;
        for (const Question& q : shown) out.push_back(q.kind);
        return out;
    }
    std::mutex m;
    std::deque<Answer> answers;
    std::vector<Question> shown;
    std::function<void(const Question&)> onAlert;
};

class FakeVolumeDirectory final : public VolumeDirectory {
public:
    struct Volume {
        std::string title;
        std::string freespacePath;
    };
    std::optional<std::size_t> indexOfFreespacePath(const std::string& path) override {
        std::lock_guard l(m);
        for (std::size_t i = 0; i < volumes.size(); ++i)
            if (volumes[i].freespacePath == path) return i;
        return std::nullopt;
    }
    std::string pathForDisk(const std::string& text) override {
        std::lock_guard l(m);
        for (const auto& v : volumes)
            if (v.title == text) return v.freespacePath;
        return text;
    }
    std::optional<std::string> getDiskMenuItem(const std::string& path) override {
        std::lock_guard l(m);
        for (const auto& v : volumes)
            if (v.freespacePath == path) return v.title;
        return std::nullopt;
    }
    std::mutex m;
    std::vector<Volume> volumes;
};

class FakeWorkspace final : public Workspace {
public:
    std::vector<std::string> mountedLocalVolumePaths() override {
        std::lock_guard l(m);
        return local;
    }
    std::vector<std::string> mountedRemovableMedia() override {
        std::lock_guard l(m);
        return removable;
    }
    std::mutex m;
    std::vector<std::string> local;
    std::vector<std::string> removable;
};

// Collects every log line posted, in order (whether or not a logger is listening).
class LogLines {
public:
    explicit LogLines(NotificationCenter& c)
        : reg_(c, c.addObserver(kLoggerLogNotification, [this](const Notification& n) {
              std::lock_guard l(m_);
              lines_.push_back(n.object.value_or(""));
          })) {}
    std::vector<std::string> lines() const {
        std::lock_guard l(m_);
        return lines_;
    }

private:
    mutable std::mutex m_;
    std::vector<std::string> lines_;
    ObserverRegistration reg_;
};

// Every notification posted, by name and object, in order.
class NotificationLog {
public:
    NotificationLog(NotificationCenter& c, std::initializer_list<const char*> names) {
        for (const char* name : names)
            regs_.emplace_back(c, c.addObserver(name, [this](const Notification& n) {
                std::lock_guard l(m_);
                seen_.push_back(n.name + (n.object ? "|" + *n.object : std::string()));
            }));
    }
    std::vector<std::string> seen() const {
        std::lock_guard l(m_);
        return seen_;
    }

private:
    mutable std::mutex m_;
    std::vector<std::string> seen_;
    std::vector<ObserverRegistration> regs_;
};

struct EngineHarness {
    InMemoryDefaultsStore store;
    std::unique_ptr<Preferences> prefs = std::make_unique<Preferences>(store);
    ProcessRandom random;
    InlineMainThread mainThread;
    NotificationCenter notifications;
    RecordingDisplay display;
    ScriptedAlerts alerts;
    FakeVolumeDirectory volumes;
    FakeWorkspace workspace;
    LogLines logLines{notifications};
    ShreddingEngine engine{
        EngineDependencies{*prefs, random, mainThread, display, alerts, notifications, volumes, workspace}};

    EngineHarness() {
        engine.setPause([](std::chrono::milliseconds) {});
        // The machine's own file systems are not a test's business: a journaled /tmp would add
        // a journal step to every run. Tests of the journal put the real lookup back.
        engine.setJournalLookup([](const std::string&) -> Result<JournalFacts> { return JournalFacts{}; });
    }

    // Commits one setting as the preferences panel would.
    void set(SettingKey key, std::int64_t value) {
        prefs->setDisplayedValue(key, value);
        prefs->commitDisplayedValues();
    }
};

}  // namespace korvane::test
