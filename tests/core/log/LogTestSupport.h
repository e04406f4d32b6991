// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Stand-ins for the log's tests: a shredder that zeroes the file it is handed (so a test can
// see the old log was overwritten in place before it was unlinked), views that record what they
// were told, and main threads that queue their work.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "log/LogFile.h"
#include "log/LogView.h"
#include "platform/MainThread.h"
#include "platform/UniqueFd.h"

namespace korvane::test {

class ZeroingShredder {
public:
    struct Call {
        std::string path;
        bool regularFileThere = false;  // what lstat saw at the moment of the call
    };

    OldLogShredder shredder() {
        return [this](const std::string& path) { shred(path); };
    }
    std::vector<Call> calls() const {
        std::lock_guard l(m_);
        return calls_;
    }

private:
    void shred(const std::string& path) {
        struct stat st {};
        const bool regular = ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
        {
            std::lock_guard l(m_);
            calls_.push_back({path, regular});
        }
        // Non-blocking: handed a FIFO by mistake, the fake must fail, not hang.
        const UniqueFd fd(::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!fd || ::fstat(fd.get(), &st) != 0) return;
        const std::string zeros(static_cast<std::size_t>(st.st_size), '\0');
        if (::pwrite(fd.get(), zeros.data(), zeros.size(), 0) < 0) return;
        ::fsync(fd.get());
    }

    mutable std::mutex m_;
    std::vector<Call> calls_;
};

// Records what it is given as text: a log's text as it is; a notice and a write failure as
// marks, "<empty>", "<logging off>", "<logging off at open>" and "<not written: PATH: CODE>"
// above the rest.
class RecordingLogView final : public LogView {
public:
    void setContent(const LogViewContent& content) override {
        std::string text;
        if (content.failure)
            text = "<not written: " + content.failure->path + ": " + std::to_string(content.failure->code) +
                   ">\n\n";
        switch (content.notice) {
            case LogNotice::None:
                text += content.text;
                break;
            case LogNotice::Empty:
                text += "<empty>";
                break;
            case LogNotice::LoggingOff:
                text += "<logging off>";
                break;
            case LogNotice::LoggingOffAtOpen:
                text += "<logging off at open>";
                break;
        }
        std::lock_guard l(m_);
        texts_.push_back(std::move(text));
    }
    // What a view showed before the logger's turn.
    void setText(std::string text) {
        setContent(LogViewContent{std::nullopt, LogNotice::None, std::move(text)});
    }
    std::vector<std::string> texts() const {
        std::lock_guard l(m_);
        return texts_;
    }
    std::string last() const {
        std::lock_guard l(m_);
        return texts_.empty() ? std::string() : texts_.back();
    }

private:
    mutable std::mutex m_;
    std::vector<std::string> texts_;
};

// A view that takes appends, as the log window does: it rebuilds its text from what it is handed
// and counts the bytes, which for a log that grows line by line must be each line once.
class AppendingLogView final : public LogView {
public:
    void setContent(const LogViewContent& content) override {
        handedBytes += content.text.size();
        ++wholeTexts;
        shown = content.text;
    }
    bool takesAppends() const override { return true; }
    void appendText(const std::string& more) override {
        handedBytes += more.size();
        shown += more;
    }
    std::string shown;
    std::size_t handedBytes = 0;
    int wholeTexts = 0;
};

// Keeps posted work until the test runs it, as an event loop would after the current event.
class ManualMainThread final : public MainThread {
public:
    void post(std::function<void()> fn) override { queue_.push_back(std::move(fn)); }
    bool invoke(std::function<void()> fn) override {
        fn();
        return true;
    }
    std::size_t pending() const { return queue_.size(); }
    void runPending() {
        while (!queue_.empty()) {
            auto fn = std::move(queue_.front());
            queue_.pop_front();
            fn();
        }
    }

private:
    std::deque<std::function<void()>> queue_;
};

// A main thread of its own that runs posted work in order; drains and joins when it goes.
class ThreadedMainThread final : public MainThread {
public:
    ThreadedMainThread() : thread_([this] { loop(); }) {}
    ~ThreadedMainThread() override {
        {
            std::lock_guard l(m_);
            stopping_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    ThreadedMainThread(const ThreadedMainThread&) = delete;
    ThreadedMainThread& operator=(const ThreadedMainThread&) = delete;

    void post(std::function<void()> fn) override {
        {
            std::lock_guard l(m_);
            queue_.push_back(std::move(fn));
        }
        cv_.notify_all();
    }
    bool invoke(std::function<void()> fn) override {
        std::mutex doneMutex;
        std::condition_variable doneCv;
        bool done = false;
        post([&] {
            fn();
            std::lock_guard l(doneMutex);
            done = true;
            doneCv.notify_all();
        });
        std::unique_lock l(doneMutex);
        doneCv.wait(l, [&] { return done; });
        return true;
    }
    // Waits until everything posted so far has run.
    void drain() {
        invoke([] {});
    }

private:
    void loop() {
        std::unique_lock l(m_);
        for (;;) {
            cv_.wait(l, [&] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;
            auto fn = std::move(queue_.front());
            queue_.pop_front();
            l.unlock();
            fn();
            l.lock();
        }
    }

    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::thread thread_;  // last: starts once the queue exists
};

inline mode_t modeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

inline bool isRegularFile(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Restores the umask when it goes.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(old_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t old_;
};

}  // namespace korvane::test
