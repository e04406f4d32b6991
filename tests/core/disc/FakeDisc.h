// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A recorder that remembers what it was asked, answers as a test sets it up, and reads every
// track it is given through the track's producer; and a view that records what it was shown
// and answers the chooser. Shared by the flow tests of the core and of the windows.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "disc/DiscRecorder.h"
#include "disc/DiscShredView.h"

namespace korvane::test {

class FakeRecorder final : public DiscRecorder {
public:
    std::vector<DriveEntry> drives;
    int busyAttempts = 0;  // acquire answers Busy this many times first
    AccessResult refusal;  // answered after the busy attempts when problem is set
    MediaFacts facts;
    Status firstErase, finalErase, burnResult;
    std::vector<unsigned char> burntData;  // everything the producer made for the last burn

    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

    std::vector<DriveEntry> scanDrives() override {
        note("scan");
        return drives;
    }
    AccessResult acquire(const std::string& address) override {
        note("acquire " + address);
        std::lock_guard lock(mutex_);
        if (acquired_ < busyAttempts) {
            ++acquired_;
            return {AccessProblem::Busy, "busy"};
        }
        erases_ = 0;
        return refusal;
    }
    MediaFacts media() override {
        note("media");
        return facts;
    }
    Status erase(const StepProgressFn& progress) override {
        progress(0.5);
        std::lock_guard lock(mutex_);
        const bool first = erases_++ == 0;
        calls_.push_back(first ? "erase" : "erase again");
        return first ? firstErase : finalErase;
    }
    Status burn(PatternTrack& track, const StepProgressFn& progress) override {
        note("burn " + std::to_string(track.lengthBlocks()) + "x" +
             std::to_string(track.properties().blockSize));
        track.producer().prepareTrack();
        std::vector<unsigned char> data(track.lengthBytes());
        const std::uint32_t block = track.properties().blockSize;
        for (std::size_t at = 0; at < data.size(); at += block)
            track.producer().produceData(data.data() + at, block);
        progress(1.0);
        std::lock_guard lock(mutex_);
        burntData = std::move(data);
        return burnResult;
    }
    void release(Eject eject) override { note(eject == Eject::Yes ? "release, eject" : "release"); }

private:
    void note(std::string call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    int acquired_ = 0;
    int erases_ = 0;
};

class RecordingView final : public DiscShredView {
public:
    std::optional<std::string> answer;  // what the chooser answers
    std::vector<std::string> shown;
    std::vector<std::vector<DriveEntry>> choosers;
    std::optional<DiscFlowEnd> ended;

    void chooseDrive(const std::vector<DriveEntry>& drives,
                     std::function<void(std::optional<std::string>)> chosen) override {
        choosers.push_back(drives);
        chosen(answer);
    }
    std::function<void(DiscStep)> onStepStarted;  // what the user does as a step begins

    void stepStarted(DiscStep step) override {
        shown.push_back("start " + stepTitle(step));
        if (onStepStarted) onStepStarted(step);
    }
    void stepProgress(DiscStep, double) override { ++progressReports; }
    void stepEnded(DiscStep step, const StepOutcome& outcome, std::function<void()> closed) override {
        shown.push_back("end " + stepTitle(step) + (outcome.failed ? " failed: " + outcome.message : ""));
        closed();
        // Anything the flow did from inside closed() would stand before this line.
        shown.push_back("closed");
    }
    void report(const std::string& message) override { shown.push_back("report " + message); }
    void flowEnded(DiscFlowEnd end) override { ended = end; }

    int progressReports = 0;
};

}  // namespace korvane::test
