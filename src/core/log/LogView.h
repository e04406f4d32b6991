// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The log window's text display, as the logger sees it. Called on the main thread only.

#include <string>

namespace korvane {

class LogView {
public:
    virtual ~LogView() = default;
    // Replaces the whole text.
    virtual void setText(std::string text) = 0;
    // A view that takes appends is handed only the lines added to the open log since its last
    // update, so a long run's log costs each line once, not the whole log per line. Other views
    // are handed the whole text every time.
    virtual bool takesAppends() const { return false; }
    virtual void appendText(const std::string& more) { (void)more; }
};

}  // namespace korvane
