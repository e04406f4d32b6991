// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/TerminalProgress.h"

#include <algorithm>
#include <cstdio>

#include "cli/CliTexts.h"
#include "cli/JsonText.h"
#include "cli/ShellQuote.h"
#include "cli/TextEncoding.h"

namespace korvane::cli {
namespace {

// A terminal is redrawn often enough to look alive; the fork writer reports every 128 KiB,
// far more often than anyone can read.
constexpr auto kTerminalInterval = std::chrono::milliseconds(100);
// A program that reads the figures redraws as often as a terminal is.
constexpr auto kJsonInterval = std::chrono::milliseconds(200);
// The name keeps at least this many columns where the figures would take them all.
constexpr std::size_t kNameRoom = 10;

}  // namespace

TerminalProgress::TerminalProgress(TerminalOutput& out, std::function<Clock::time_point()> now)
    : out_(out), now_(std::move(now)) {}

void TerminalProgress::setFields(const DisplayFields& fields) {
    if (fields.indeterminate && busyObserver_) busyObserver_();
    fields_ = fields;
    {
        std::lock_guard lock(figuresMutex_);
        figures_ = fields.figures;
    }
    rate_.sample(now_(), fields.figures.overwritten);
    show(false);
}

ProgressFigures TerminalProgress::figures() const {
    std::lock_guard lock(figuresMutex_);
    return figures_;
}

void TerminalProgress::setActivity(const Activity& activity) {
    const std::string text = activityText(activity);
    const bool changed = text != label_;
    label_ = text;
    show(changed);
}

void TerminalProgress::setCancelFreespaceEnabled(bool enabled) {
    filling_ = enabled;
    if (fillObserver_) fillObserver_(enabled);
}

void TerminalProgress::finish() {
    out_.clearStatus();
    sayItemDone();
}

void TerminalProgress::setItem(std::string shown) {
    if (shown == shown_ && itemUnderWay_) return;
    sayItemDone();
    shown_ = std::move(shown);
    itemUnderWay_ = true;
    lastLine_.clear();
}

void TerminalProgress::setVolume(std::string shown) { setItem(std::move(shown)); }

void TerminalProgress::sayItemDone() {
    if (!itemUnderWay_) return;
    itemUnderWay_ = false;
    if (quiet_ || out_.isTerminal() || out_.jsonLines()) return;
    const ProgressFigures& f = fields_.figures;
    char percent[16];
    std::snprintf(percent, sizeof percent, "%.1f%%", percentOf(f));
    std::string line = "korvane: done with " + shellQuoted(shown_) + " (run " + percent + " done";
    if (f.secondsLeft && !f.ended)
        line += ", " + durationText(std::chrono::seconds(*f.secondsLeft)) + " left";
    out_.line(line + ")");
}

void TerminalProgress::showJson(bool labelChanged) {
    const ProgressFigures& f = fields_.figures;
    const auto now = now_();
    const bool newStep = labelChanged || f.step != lastStep_;
    if (!newStep && lastShown_ && now - *lastShown_ < kJsonInterval) return;
    JsonObject o;
    o.text("type", "progress")
        .text("phase", stepName(f.step))
        .text("item", shown_)
        .text("file", f.file)
        .decimal("percent", percentOf(f))
        .number("filesDone", static_cast<std::int64_t>(f.filesDone))
        .number("filesTotal", static_cast<std::int64_t>(f.filesTotal))
        .number("data", f.data)
        .number("bytesDone", f.overwritten)
        .number("bytesTotal", f.toOverwrite)
        .number("secondsLeft", f.secondsLeft);
    const std::string line = o.str();
    if (line == lastJson_) return;
    lastShown_ = now;
    lastStep_ = f.step;
    lastJson_ = line;
    out_.jsonLine(line);
}

void TerminalProgress::show(bool labelChanged) {
    if (out_.jsonLines()) {
        showJson(labelChanged);
        return;
    }
    if (quiet_) return;
    // Between the steps of an item the windows show an empty label: nothing worth a line.
    if (verbose_ && labelChanged && !label_.empty()) out_.line("korvane: " + visibleText(label_));
    if (!out_.isTerminal()) return;
    const auto now = now_();
    if (!labelChanged && lastShown_ && now - *lastShown_ < kTerminalInterval) return;

    const ProgressFigures& f = fields_.figures;
    // The user's item by the name the user gave; a step of no item (a journal) by its label.
    // Before the first item (the items are measured) there is none to name.
    const std::string name = f.step == RunStep::Measuring ? std::string()
                             : itemUnderWay_              ? shellQuoted(shown_)
                                                          : visibleText(label_);
    if (name.empty() && f.step == RunStep::None) return;
    const std::size_t width = out_.statusWidth();
    const std::size_t nameRoom = name.empty() ? 0 : std::min(displayColumns(name), kNameRoom) + 2;
    std::string figures = runFigures(f, rate_.rate(), width > nameRoom ? width - nameRoom : 0);
    if (filling_ && displayColumns(figures) + nameRoom + 20 <= width) figures += "  (Ctrl-C cancels)";
    const std::string line = fitNameAndFigures(name, figures, width);
    if (line == lastLine_) return;
    lastShown_ = now;
    lastLine_ = line;
    out_.status(line);
}

}  // namespace korvane::cli
