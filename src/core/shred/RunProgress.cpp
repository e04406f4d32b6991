// SPDX-License-Identifier: GPL-3.0-or-later
#include "shred/RunProgress.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace korvane {
namespace {

// What one overwrite of a small file costs beside its bytes, in bytes of a big file's overwrite:
// every overwrite of a file ends with a flush to the disk. Measured on an ext4 loop volume
// here, 5,000 one-block files took 22 ms each (two overwrites, names, removal) where a 2 GiB
// file went at 160 MiB/s: a flushed overwrite weighs about a mebibyte. The estimate is scaled
// by the run's own pace, so this only weighs small files against big ones within one run.
constexpr std::int64_t kFileOverwriteCost = 1 << 20;

// Until the work is this far along, or has gone on this long, a time left would only guess.
constexpr double kFirstFraction = 0.01;
constexpr double kFirstSeconds = 3.0;

// The bar stops short of its end until the run has ended: the journal's turn and the last
// removals still come after the last byte is overwritten.
constexpr double kBeforeTheEnd = 0.999;

}  // namespace

std::int64_t RunProgress::Entry::workDone() const {
    return overwritten + static_cast<std::int64_t>(fileOverwrites) * kFileOverwriteCost;
}

std::int64_t RunProgress::Entry::workPlanned() const {
    const std::int64_t overwrites = measure.overwrites;
    return measure.bytes * std::max<std::int64_t>(overwrites, 1) +
           static_cast<std::int64_t>(measure.dataFiles) * overwrites * kFileOverwriteCost;
}

RunProgress::RunProgress(std::function<Clock::time_point()> now) : now_(std::move(now)) {}

void RunProgress::plan(const std::vector<EntryMeasure>& entries) {
    entries_.clear();
    entries_.reserve(entries.size());
    for (const EntryMeasure& m : entries) entries_.push_back(Entry{m, 0, 0, 0, false});
    next_ = 0;
    inEntry_ = false;
}

RunProgress::Entry* RunProgress::current() {
    if (!inEntry_ || next_ == 0 || next_ > entries_.size()) return nullptr;
    return &entries_[next_ - 1];
}

void RunProgress::beginEntry(std::string shown) {
    if (inEntry_) endEntry();
    // An entry the plan did not know of (a caller that planned nothing) is counted from here.
    if (next_ >= entries_.size()) entries_.push_back(Entry{});
    ++next_;
    inEntry_ = true;
    item_ = std::move(shown);
    file_.clear();
}

void RunProgress::endEntry() {
    if (Entry* e = current()) e->ended = true;
    inEntry_ = false;
    step_ = RunStep::None;
    item_.clear();
    file_.clear();
}

void RunProgress::setStep(RunStep step) {
    step_ = step;
    if (step != RunStep::ShreddingNames && step != RunStep::Removing) file_.clear();
}

void RunProgress::beginFile(std::string shown) { file_ = std::move(shown); }

// A measured entry counts what it was found to hold, and no more: a file the writing has
// lengthened, or data found under a second name, is no data the user chose.
void RunProgress::endFile() {
    if (Entry* e = current()) {
        const auto planned = e->measure.dataFiles * static_cast<std::uint64_t>(e->measure.overwrites);
        if (e->measure.overwrites == 0 || e->fileOverwrites < planned) ++e->fileOverwrites;
    }
    file_.clear();
}

void RunProgress::overwrote(std::int64_t bytes) {
    if (!runningSince_ && !waiting_) runningSince_ = now_();
    Entry* e = current();
    if (!e) return;
    e->overwritten += bytes;
    if (e->measure.overwrites > 0)
        e->overwritten = std::min(e->overwritten, e->measure.bytes * e->measure.overwrites);
}

void RunProgress::fileDone() {
    // Only an item's own files: the fill's files are its own business.
    if (step_ != RunStep::Removing) return;
    if (Entry* e = current()) ++e->filesDone;
}

void RunProgress::fillRemaining(std::int64_t bytes) {
    Entry* e = current();
    if (!e) return;
    e->measure.overwrites = 1;
    e->measure.bytes = e->overwritten + std::max<std::int64_t>(bytes, 0);
}

void RunProgress::beginJournal(std::int64_t bytes, std::string volume) {
    item_ = std::move(volume);
    journalBase_ = journalDone_;
    journalTotal_ += std::max<std::int64_t>(bytes, 0);
    step_ = RunStep::OverwritingJournal;
    file_.clear();
}

void RunProgress::journalDone(std::int64_t bytes) {
    if (!runningSince_ && !waiting_) runningSince_ = now_();
    journalDone_ = std::min(journalBase_ + std::max<std::int64_t>(bytes, 0), journalTotal_);
}

void RunProgress::endJournal() { journalTotal_ = journalDone_; }

void RunProgress::waiting(bool waiting) {
    if (waiting == waiting_) return;
    waiting_ = waiting;
    if (waiting && runningSince_) {
        worked_ += now_() - *runningSince_;
        runningSince_.reset();
    } else if (!waiting && worked_ > Clock::duration::zero()) {
        runningSince_ = now_();
    }
}

void RunProgress::end() {
    if (inEntry_) endEntry();
    ended_ = true;
}

double RunProgress::activeSeconds() const {
    Clock::duration worked = worked_;
    if (runningSince_) worked += now_() - *runningSince_;
    return std::chrono::duration<double>(worked).count();
}

ProgressFigures RunProgress::figures() const {
    ProgressFigures f;
    f.step = step_;
    f.item = item_;
    f.file = file_;
    f.ended = ended_;
    std::int64_t workDone = journalDone_, workTotal = journalTotal_;
    for (const Entry& e : entries_) {
        const std::int64_t planned = e.measure.bytes * std::max(e.measure.overwrites, 1);
        f.filesDone += e.filesDone;
        workDone += e.workDone();
        if (e.ended) {
            // What it did is all it takes: a declined item leaves the run's figures.
            f.filesTotal += e.filesDone;
            f.toOverwrite += e.overwritten;
            workTotal += e.workDone();
            if (e.filesDone > 0 || e.overwritten > 0) f.data += e.measure.bytes;
        } else {
            f.filesTotal += std::max(e.measure.files, e.filesDone);
            f.toOverwrite += std::max(planned, e.overwritten);
            workTotal += std::max(e.workPlanned(), e.workDone());
            f.data += e.measure.bytes;
        }
        f.overwritten += e.overwritten;
    }
    if (ended_) {
        f.fraction = 1;
        return f;
    }
    if (workTotal > 0)
        f.fraction =
            std::clamp(static_cast<double>(workDone) / static_cast<double>(workTotal), 0.0, kBeforeTheEnd);
    const double seconds = activeSeconds();
    if (workDone > 0 && seconds >= kFirstSeconds && f.fraction >= kFirstFraction) {
        const double left =
            seconds * static_cast<double>(workTotal - workDone) / static_cast<double>(workDone);
        // Under a second is no time a person can act on; the last steps have no figures of their own.
        if (left >= 1) f.secondsLeft = std::llround(left);
    }
    return f;
}

}  // namespace korvane
