// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// In-process notifications by name. Delivery is synchronous on the posting thread; observers
// may be added and removed from any thread; no lock is held while an observer runs, so an
// observer may post, add or remove observers itself.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvane {

struct Notification {
    std::string name;
    std::optional<std::string> object;  // the poster's object; nullopt stands for nil
};

class NotificationCenter {
public:
    using Observer = std::function<void(const Notification&)>;
    using Token = std::uint64_t;

    // Observes notifications called `name`; the returned token removes the observer.
    Token addObserver(std::string name, Observer observer);
    void removeObserver(Token token);
    void post(std::string name, std::optional<std::string> object = std::nullopt);

private:
    struct Entry {
        Token token;
        std::string name;
        std::shared_ptr<const Observer> observer;
    };
    std::mutex mutex_;
    std::vector<Entry> entries_;
    Token next_ = 1;
};

// Removes its observer when it goes: members of objects that observe for their whole life.
class ObserverRegistration {
public:
    ObserverRegistration() = default;
    ObserverRegistration(NotificationCenter& center, NotificationCenter::Token token)
        : center_(&center), token_(token) {}
    ObserverRegistration(ObserverRegistration&& o) noexcept
        : center_(std::exchange(o.center_, nullptr)), token_(o.token_) {}
    ObserverRegistration& operator=(ObserverRegistration&& o) noexcept {
        if (this != &o) {
            reset();
            center_ = std::exchange(o.center_, nullptr);
            token_ = o.token_;
        }
        return *this;
    }
    ObserverRegistration(const ObserverRegistration&) = delete;
    ObserverRegistration& operator=(const ObserverRegistration&) = delete;
    ~ObserverRegistration() { reset(); }
    void reset() {
        if (center_) center_->removeObserver(token_);
        center_ = nullptr;
    }

private:
    NotificationCenter* center_ = nullptr;
    NotificationCenter::Token token_ = 0;
};

}  // namespace korvane
