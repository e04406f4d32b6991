// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Helpers for the fork writer's tests: a display and main thread that record how they were
// called, a main thread that is a real thread, a watch that sees every open of a folder's
// entries, and a child process with a deadline for anything that could block.

#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/MainThread.h"
#include "platform/UniqueFd.h"
#include "run/EnginePorts.h"
#include "run/ShreddingEngine.h"
#include "shred/RunState.h"
#include "support/EngineFakes.h"
#include "support/TempDir.h"

namespace korvane::test {

// Records what the progress area was told, and on which thread; a hook may act on each record
// as the main thread would (commit a setting, press cancel).
class HookedDisplay final : public EngineDisplay {
public:
    void setFields(const DisplayFields& f) override {
        std::function<void(std::size_t)> hook;
        std::size_t index = 0;
        {
            std::lock_guard l(m);
            fields.push_back(f);
            fieldThreads.push_back(std::this_thread::get_id());
            index = fields.size();
            hook = onFields;
        }
        if (hook) hook(index);
    }
    void setActivity(const Activity& a) override {
        std::lock_guard l(m);
        labels.push_back(a.subject);
        labelThreads.push_back(std::this_thread::get_id());
    }
    void setYesToAll(bool) override {}
    void setCancelFreespaceEnabled(bool) override {}

    std::mutex m;
    std::vector<DisplayFields> fields;
    std::vector<std::thread::id> fieldThreads;
    std::vector<std::string> labels;  // the activities' subjects
    std::vector<std::thread::id> labelThreads;
    std::function<void(std::size_t)> onFields;  // 1-based number of the record
};

// Runs everything inline, counting which calls waited and which did not.
class CountingMainThread final : public MainThread {
public:
    void post(std::function<void()> fn) override {
        ++posts;
        inner_.post(std::move(fn));
    }
    bool invoke(std::function<void()> fn) override {
        ++invokes;
        return inner_.invoke(std::move(fn));
    }
    int posts = 0;
    int invokes = 0;

private:
    InlineMainThread inner_;
};

// A main thread of its own: post queues, invoke queues and waits until the call has run.
class QueuedMainThread final : public MainThread {
public:
    QueuedMainThread() : thread_([this] { loop(); }) {}
    ~QueuedMainThread() override {
        post({});
        thread_.join();
    }
    void post(std::function<void()> fn) override {
        std::lock_guard l(m_);
        queue_.push_back(std::move(fn));
        cv_.notify_one();
    }
    bool invoke(std::function<void()> fn) override {
        // The promise belongs to the queued call, so it outlives the wake-up of this thread.
        auto done = std::make_shared<std::promise<void>>();
        auto taken = done->get_future();
        post([&fn, done] {
            fn();
            done->set_value();
        });
        taken.wait();
        return true;
    }
    std::thread::id id() const { return thread_.get_id(); }

private:
    void loop() {
        for (;;) {
            std::function<void()> fn;
            {
                std::unique_lock l(m_);
                cv_.wait(l, [this] { return !queue_.empty(); });
                fn = std::move(queue_.front());
                queue_.pop_front();
            }
            if (!fn) return;
            fn();
        }
    }
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> queue_;
    std::thread thread_;
};

// Every open, write and close-after-write of the entries of one folder, by entry name. Reading
// the metadata of an entry (lstat) causes no event; opening it does, whatever its type.
class FolderWatch {
public:
    explicit FolderWatch(const std::string& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_) ::inotify_add_watch(fd_.get(), folder.c_str(), IN_OPEN | IN_MODIFY | IN_CLOSE_WRITE);
    }
    bool ok() const { return fd_.valid(); }
    // Events since the last call, as "OPEN name", "MODIFY name", "CLOSE_WRITE name".
    std::vector<std::string> take() {
        std::vector<std::string> out;
        alignas(inotify_event) char buf[8192];
        for (;;) {
            const ssize_t n = ::read(fd_.get(), buf, sizeof buf);
            if (n <= 0) break;
            for (ssize_t off = 0; off < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buf + off);
                const std::string name = e->len ? std::string(e->name) : std::string("(folder)");
                if (e->mask & IN_OPEN) out.push_back("OPEN " + name);
                if (e->mask & IN_MODIFY) out.push_back("MODIFY " + name);
                if (e->mask & IN_CLOSE_WRITE) out.push_back("CLOSE_WRITE " + name);
                off += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
        return out;
    }

private:
    UniqueFd fd_;
};

// Runs fn in a child process and gives its exit status; a child that has not ended within the
// deadline is killed and the answer is nullopt, so a blocking call fails the test instead of
// hanging it.
inline std::optional<int> runInChild(const std::function<int()>& fn,
                                     std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
    const pid_t child = ::fork();
    if (child < 0) return std::nullopt;
    if (child == 0) ::_exit(fn());
    const auto end = std::chrono::steady_clock::now() + deadline;
    int status = 0;
    for (;;) {
        const pid_t r = ::waitpid(child, &status, WNOHANG);
        if (r == child) break;
        if (std::chrono::steady_clock::now() > end) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!WIFEXITED(status)) return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    return WEXITSTATUS(status);
}

// What the writer's tests drive: a scratch folder, the harness's settings and fakes, and an
// engine of their own whose display and main thread record how they were called, with a run.
struct WriterRig {
    TempDir dir;
    EngineHarness h;
    HookedDisplay display;
    CountingMainThread mainThread;
    ShreddingEngine engine{EngineDependencies{*h.prefs, h.random, mainThread, display, h.alerts,
                                              h.notifications, h.volumes, h.workspace}};
    RunState run{h.random};
};

}  // namespace korvane::test
