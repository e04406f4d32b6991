// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/NotificationCenter.h"

#include <algorithm>

namespace korvane {

// Tokens count up from 1 and are never reused, so removing a stale token cannot drop a later
// observer.
NotificationCenter::Token NotificationCenter::addObserver(std::string name, Observer observer) {
    std::lock_guard lock(mutex_);
    const Token token = next_++;
    entries_.push_back({token, std::move(name), std::make_shared<const Observer>(std::move(observer))});
    return token;
}

void NotificationCenter::removeObserver(Token token) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [token](const Entry& e) { return e.token == token; });
}

void NotificationCenter::post(std::string name, std::optional<std::string> object) {
    // Observers are copied under the lock and called after it is released; one removed meanwhile
    // still runs for this post.
    std::vector<std::shared_ptr<const Observer>> targets;
    {
        std::lock_guard lock(mutex_);
        for (const Entry& e : entries_)
            if (e.name == name) targets.push_back(e.observer);
    }
    const Notification note{std::move(name), std::move(object)};
    // Observers run in the order they were added.
    for (const auto& observer : targets) (*observer)(note);
}

}  // namespace korvane
