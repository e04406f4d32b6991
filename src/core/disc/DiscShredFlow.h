// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The disc shredding flow (older name: DiscShredFlow).
//
// The disc shredder: choose a drive, erase the disc, burn one pattern track over the whole
// medium, erase again, eject. Every decision runs on the main thread; the recorder's long
// operations run on one worker thread at a time, and each step's end comes back to the main
// thread. The next step is always queued on the main thread, never started from inside the
// ending step's callback.
//
//   idle --buttonShred--> choosing --cancel--> idle
//   choosing --drive--> acquiring --busy 10 s / no access / no rewritable disc--> idle (nothing held)
//   acquiring --held--> first erase --ended (any outcome)--> burn
//   burn --failed--> idle (drive released, not ejected)
//   burn --ok--> final erase --ended (any outcome)--> eject --> idle (drive released)

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "disc/DiscRecorder.h"
#include "disc/DiscShredView.h"
#include "disc/PatternTrack.h"
#include "platform/MainThread.h"
#include "platform/ProcessRandom.h"
#include "settings/Preferences.h"

namespace korvane {

// How long the flow keeps asking for a drive that another program holds.
struct AccessRetry {
    std::chrono::milliseconds pause{250};
    int attempts = 40;  // 10 s in all
};

class DiscShredFlow {
public:
    DiscShredFlow(DiscRecorder& recorder, DiscShredView& view, MainThread& mainThread,
                  const Preferences& prefs, ProcessRandom& random, AccessRetry retry = {});
    ~DiscShredFlow();
    DiscShredFlow(const DiscShredFlow&) = delete;
    DiscShredFlow& operator=(const DiscShredFlow&) = delete;

    // The user's command. Ignored while a flow is under way.
    void buttonShred();
    bool running() const { return state_ != State::Idle; }
    // Neither an erase nor a burn can be stopped half-way: the step under way ends, and the flow
    // stops before the next one (the drive is let go without an eject).
    void stop() { stopRequested_ = true; }

    // The layout of the burn: one pattern track as long as the medium's free space.
    std::unique_ptr<PatternTrack> createTrack(const MediaFacts& media);

    // What the last flow did (for a front end's summary and exit status).
    struct Record {
        std::optional<std::string> address;
        MediaFacts media;
        StepOutcome firstErase, burn, finalErase;
        std::uint64_t trackBytes = 0;
    };
    const Record& lastRun() const { return record_; }

private:
    enum class State { Idle, Scanning, Choosing, Acquiring, FirstErase, Burn, FinalErase, Eject };

    void eraseSetupEnded(std::optional<std::string> address);
    void accessEnded(const AccessResult& access, const MediaFacts& media);
    void runErase(DiscStep step);
    void eraseProgressPanelDidFinish();
    void startBurn();
    void burnDidFinish(const StepOutcome& outcome);
    void burnProgressPanelDidFinish();
    void finalErase();
    void finalEject();
    void end(DiscFlowEnd how);
    // When a stop was asked for: lets the drive go and ends the flow; answers whether it did.
    bool stoppedHere();

    // Runs `work` on the worker thread; the function it answers runs on the main thread.
    void offMain(std::function<std::function<void()>()> work);
    StepProgressFn progressFor(DiscStep step);
    void queue(void (DiscShredFlow::*step)());
    void joinWorker();

    DiscRecorder& recorder_;
    DiscShredView& view_;
    MainThread& main_;
    const Preferences& prefs_;
    ProcessRandom& random_;
    AccessRetry retry_;

    State state_ = State::Idle;
    bool finalErase_ = false;  // mFinalErase: which erase has just ended
    bool burnError_ = false;   // mBurnError
    bool stopRequested_ = false;
    Record record_;
    std::thread worker_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // posted work runs only while we exist
};

}  // namespace korvane
