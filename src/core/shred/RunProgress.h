// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How far a run has come, in figures a person can act on: the files of its items and how many
// of them are gone, the data those files held as found and how much of the overwriting still
// to come is done, the step under way with the item as the user chose it and the file being
// overwritten, and a time left once the run has gone long enough to tell.
//
// The engine's own counters (mDeepPathSize, mDeepShreddedSize) run ahead of their total by
// design: a file joins the total only after its first overwrite. These figures are planned
// before the first item is begun, from the items as they are found, so the bar they give only
// grows, and it reaches its end when the run has ended, never before.
//
// One per run, written by the run's worker thread only; front ends get copies (ProgressFigures).

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korvane {

// The step of a run under way.
enum class RunStep {
    None,                // before the first item, and between items
    Measuring,           // the items are measured before the first is begun
    Checking,            // an item is checked for a protected folder
    ShreddingNames,      // its files are overwritten and given random names
    Removing,            // its files are overwritten once more and removed
    FillingFreeSpace,    // a volume's free space is filled with overwritten files
    OverwritingJournal,  // a journal's old blocks are overwritten with work of our own
};

// One entry of a run's list as found before the run begins.
struct EntryMeasure {
    std::uint64_t files = 0;      // everything in it that is not a folder: files, links, other nodes
    std::uint64_t dataFiles = 0;  // files whose data the run overwrites
    std::int64_t bytes = 0;       // their data, as far as an overwrite reaches it
    int overwrites = 0;           // how many times each file is overwritten (0: a volume, measured later)
};

// A copy of the figures for a front end.
struct ProgressFigures {
    RunStep step = RunStep::None;
    std::string item;              // the entry as the user chose it, or the volume's title
    std::string file;              // the file being overwritten, as the user named it; empty between files
    std::uint64_t filesDone = 0;   // removed
    std::uint64_t filesTotal = 0;  // in the items the run still means to destroy, and those done
    std::int64_t data = 0;         // the files' data as found (a fill: the free space it fills)
    std::int64_t overwritten = 0;  // bytes overwritten, each overwrite of the data counted
    std::int64_t toOverwrite = 0;  // ... in all, for the whole run
    double fraction = 0;           // of the run's work; below 1 until the run has ended
    std::optional<std::int64_t> secondsLeft;  // only once it means something
    bool ended = false;

    bool operator==(const ProgressFigures&) const = default;
};

class RunProgress {
public:
    using Clock = std::chrono::steady_clock;

    explicit RunProgress(std::function<Clock::time_point()> now = Clock::now);

    // The run's entries as measured, in list order, before the first is begun.
    void plan(const std::vector<EntryMeasure>& entries);
    // The next entry begins; `shown` names it as the user chose it.
    void beginEntry(std::string shown);
    // The run is done with the entry, whatever became of it: what it was to take and did not
    // (declined, refused, put back) leaves the totals.
    void endEntry();

    void setStep(RunStep step);
    // One overwrite of a file's data begins and ends; `shown` names the file as the user knows it.
    void beginFile(std::string shown);
    void endFile();
    // Bytes of a file's data (as found) or of a fill that an overwrite has just covered.
    void overwrote(std::int64_t bytes);
    // The removal is done with one of the entry's files.
    void fileDone();
    // A fill of the entry: the bytes it still means to fill (measured as it starts, then
    // corrected after each fill file).
    void fillRemaining(std::int64_t bytes);
    // A journal's turn: its blocks to overwrite with work of our own (`volume` names it), then
    // how many of them are. What a turn cut short did not do leaves the totals when it ends.
    void beginJournal(std::int64_t bytes, std::string volume);
    void journalDone(std::int64_t bytes);
    void endJournal();
    // The run waits for a person's answer: that time says nothing of the disk's speed.
    void waiting(bool waiting);
    void end();

    ProgressFigures figures() const;

private:
    struct Entry {
        EntryMeasure measure;
        std::uint64_t filesDone = 0;
        std::int64_t overwritten = 0;
        std::uint64_t fileOverwrites = 0;
        bool ended = false;

        std::int64_t workDone() const;
        std::int64_t workPlanned() const;
    };
    Entry* current();
    // Seconds of work so far, without the waits.
    double activeSeconds() const;

    std::function<Clock::time_point()> now_;
    std::vector<Entry> entries_;
    std::size_t next_ = 0;  // the entry after the current one
    bool inEntry_ = false;
    RunStep step_ = RunStep::None;
    std::string item_;
    std::string file_;
    bool ended_ = false;
    // The journals' turns, apart from the items: their blocks are no data of the user's.
    std::int64_t journalDone_ = 0;
    std::int64_t journalTotal_ = 0;
    std::int64_t journalBase_ = 0;  // done before the turn under way

    // The clock of the work: it starts at the first overwrite and stops while the run waits.
    std::optional<Clock::time_point> runningSince_;
    Clock::duration worked_{};
    bool waiting_ = false;
};

}  // namespace korvane
