#pragma once
// The log window's text display, as the logger sees it. Called on the main thread only; each
// call replaces the whole text and redraws the view at once, visible or not.

#include <string>

namespace korvane {

class LogView {
public:
    virtual ~LogView() = default;
    virtual void setText(std::string text) = 0;
};

}  // namespace korvane
