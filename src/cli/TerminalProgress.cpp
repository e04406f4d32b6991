// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/TerminalProgress.h"

#include <algorithm>

#include "cli/CliTexts.h"
#include "cli/JsonText.h"
#include "cli/ShellQuote.h"
#include "cli/TextEncoding.h"

namespace korvane::cli {
namespace {

// A terminal is redrawn often enough to look alive; the fork writer reports every 128 KiB,
// far more often than anyone can read.
constexpr auto kTerminalInterval = std::chrono::milliseconds(100);
constexpr auto kPlainInterval = std::chrono::seconds(1);
// A program that reads the figures redraws as often as a terminal is.
constexpr auto kJsonInterval = std::chrono::milliseconds(200);

}  // namespace

TerminalProgress::TerminalProgress(TerminalOutput& out, std::function<Clock::time_point()> now)
    : out_(out), now_(std::move(now)) {}

void TerminalProgress::setFields(const DisplayFields& fields) {
    if (fields.indeterminate && busyObserver_) busyObserver_();
    fields_ = fields;
    if (auto done = decimalField(fields.done)) {
        timeLeft_.sample(now_(), *done);
        // Between steps the display shows zeros; the run's counter itself only grows.
        if (*done > 0) runDone_ = *done;
    }
    show(false);
}

void TerminalProgress::setActivity(const Activity& activity) {
    const std::string text = activityText(activity);
    const bool changed = text != label_;
    label_ = text;
    activity_ = activity.kind;
    show(changed);
}

void TerminalProgress::setCancelFreespaceEnabled(bool enabled) {
    filling_ = enabled;
    if (fillObserver_) fillObserver_(enabled);
}

void TerminalProgress::finish() { out_.clearStatus(); }

void TerminalProgress::setItem(std::string shown, std::optional<std::int64_t> size,
                               std::optional<std::int64_t> expected) {
    shown_ = shown;
    item_ = shellQuoted(shown);
    itemSize_ = size;
    itemExpected_ = expected;
    itemStart_ = runDone_;
    itemRate_ = TimeLeft();
    lastLine_.clear();
}

void TerminalProgress::clearItem() {
    item_.reset();
    itemSize_.reset();
    itemExpected_.reset();
}

void TerminalProgress::setVolume(std::string shown) {
    clearItem();
    shown_ = std::move(shown);
}

std::string TerminalProgress::phase() const {
    if (filling_) return "filling-free-space";
    if (activity_ == Activity::Kind::OverwritingJournal || activity_ == Activity::Kind::OverwritingLog)
        return "overwriting-journal";
    if (fields_.indeterminate && activity_ == Activity::Kind::CheckingItem) return "checking";
    return "shredding-names";
}

void TerminalProgress::showJson(bool labelChanged) {
    const std::string step = phase();
    const auto now = now_();
    const bool newStep = labelChanged || step != lastPhase_;
    if (!newStep && lastShown_ && now - *lastShown_ < kJsonInterval) return;

    // The engine's own total runs behind its done counter while items are shredded; the run's
    // expected figure, where the command could tell it, is the honest one.
    const std::int64_t done = fields_.doneBytes;
    std::int64_t total = fields_.totalBytes;
    if (runExpected_ && !filling_ && step != "overwriting-journal") total = std::max(*runExpected_, done);
    const double percent =
        total > 0 ? std::min(100.0, static_cast<double>(done) * 100.0 / static_cast<double>(total)) : 0.0;
    const auto left = timeLeft_.estimate(done, total);
    JsonObject o;
    o.text("type", "progress")
        .text("phase", step)
        .text("item", shown_)
        .decimal("percent", percent)
        .number("bytesDone", done)
        .number("bytesTotal", total)
        .number("secondsLeft", left ? std::optional<std::int64_t>(left->count()) : std::nullopt);
    const std::string line = o.str();
    if (line == lastJson_) return;
    lastShown_ = now;
    lastPhase_ = step;
    lastJson_ = line;
    out_.jsonLine(line);
}

void TerminalProgress::show(bool labelChanged) {
    // Between the steps of an item the windows show an empty label and zero figures: nothing
    // worth a line.
    if (label_.empty()) return;
    if (out_.jsonLines()) {
        showJson(labelChanged);
        return;
    }
    if (quiet_) return;
    // Off a terminal the verbose line stands for the label's first progress line.
    const bool toldAsLine = verbose_ && labelChanged;
    if (toldAsLine) out_.line("korvane: " + visibleText(label_));
    const auto now = now_();
    const bool terminal = out_.isTerminal();
    const auto interval = terminal ? std::chrono::duration_cast<Clock::duration>(kTerminalInterval)
                                   : std::chrono::duration_cast<Clock::duration>(kPlainInterval);
    const bool due = !lastShown_ || now - *lastShown_ >= interval;
    if (!due && !(terminal && labelChanged)) return;

    const auto done = decimalField(fields_.done);
    const auto total = decimalField(fields_.total);
    if (item_) {
        // The run's counters mix every item and every overwrite; the user's item, its own
        // size and what has been written for it read right.
        const std::int64_t written = done && *done > itemStart_ ? *done - itemStart_ : 0;
        itemRate_.sample(now, written);
        const auto left = itemExpected_ ? itemRate_.estimate(written, *itemExpected_) : std::nullopt;
        std::string figures = itemFigures(written, itemSize_, itemRate_.rate());
        if (left) figures += "  " + durationText(*left) + " left";
        // On a narrow terminal the speed goes first, so that the name keeps a few characters.
        constexpr std::size_t kNameRoom = 10;
        if (terminal && figures.size() + 2 + kNameRoom > out_.statusWidth()) {
            figures = itemFigures(written, itemSize_, std::nullopt);
            if (left) figures += "  " + durationText(*left) + " left";
        }
        const std::string itemLine =
            terminal ? fitNameAndFigures(*item_, figures, out_.statusWidth()) : *item_ + "  " + figures;
        if (itemLine == lastLine_) return;
        lastShown_ = now;
        lastLine_ = itemLine;
        if (toldAsLine && !terminal) return;
        if (terminal) {
            out_.status(itemLine);
        } else {
            out_.line(itemLine);
        }
        return;
    }
    // The busy state has no figures, and the idle state's zeros (shown between an item's steps)
    // are none either.
    const bool figures = !fields_.indeterminate && (done.value_or(0) > 0 || total.value_or(0) > 0);
    const auto left = figures && done && total ? timeLeft_.estimate(*done, *total) : std::nullopt;
    std::string line = figures
                           ? progressLine(visibleText(label_), fields_.percent, done, total, left)
                           : progressLine(visibleText(label_), "", std::nullopt, std::nullopt, std::nullopt);
    if (filling_ && terminal) line += "  (Ctrl-C cancels)";
    if (line == lastLine_) return;
    lastShown_ = now;
    lastLine_ = line;
    if (toldAsLine && !terminal) return;
    if (terminal) {
        out_.status(line);
    } else {
        out_.line(line);
    }
}

}  // namespace korvane::cli
