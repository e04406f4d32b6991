// SPDX-License-Identifier: GPL-3.0-or-later
#include "disc/DiscShredFlow.h"

#include <utility>

namespace korvane {

// Gives the heading each step's progress display shows. The empty string at the end is only
// reached by a value outside the four named steps.
std::string stepTitle(DiscStep step) {
    switch (step) {
        case DiscStep::FirstErase:
            return "Erasing the disc";
        case DiscStep::Burn:
            return "Overwriting the whole disc with the pattern";
        case DiscStep::FinalErase:
            return "Erasing the disc again";
        case DiscStep::Eject:
            return "Ejecting the disc";
    }
    return {};
}

namespace {

// Builds the words shown when accessEnded refuses the medium. An empty drive is named first, then
// write-once media. Any other refused kind gets the general sentence. The profile name falls back
// to "the disc" when the recorder reported none.
std::string mediaRefusal(const std::string& address, const MediaFacts& media) {
    if (media.status == DiscStatus::Empty) return "There is no disc in " + address + ".";
    const std::string name = media.profileName.empty() ? "the disc" : media.profileName;
    if (media.kind() == MediaKind::WriteOnce) {
        return "The disc in " + address + " (" + name +
               ") is not rewritable: it can be neither erased nor overwritten.";
    }
    return "The disc in " + address + " (" + name + ") cannot be erased or written by this drive.";
}

}  // namespace

DiscShredFlow::DiscShredFlow(DiscRecorder& recorder, DiscShredView& view, MainThread& mainThread,
                             const Preferences& prefs, ProcessRandom& random, AccessRetry retry)
    : recorder_(recorder), view_(view), main_(mainThread), prefs_(prefs), random_(random), retry_(retry) {}

// alive_ goes first, so any lambda already posted to the main thread finds its weak pointer
// expired and does nothing. Only then is the worker joined, so a recorder call under way ends
// while the members it uses still exist.
DiscShredFlow::~DiscShredFlow() {
    alive_.reset();
    joinWorker();
}

// A std::thread that is still joinable must be joined before it is assigned over, or
// std::terminate is called.
void DiscShredFlow::joinWorker() {
    if (worker_.joinable()) worker_.join();
}

// Only one worker exists at a time. When offMain is called from a continuation, the previous
// worker's last act was posting that continuation, so the join returns at once. The function
// `work` answers runs later on the main thread, and only while the flow exists.
void DiscShredFlow::offMain(std::function<std::function<void()>()> work) {
    joinWorker();
    worker_ = std::thread([this, work = std::move(work), alive = std::weak_ptr<int>(alive_)] {
        std::function<void()> then = work();
        main_.post([alive, then = std::move(then)] {
            if (alive.lock()) then();
        });
    });
}

// The returned function is called on the recorder's thread. Each fraction is posted to the main
// thread, so the view is only ever called there. A fraction is dropped once the flow is gone.
StepProgressFn DiscShredFlow::progressFor(DiscStep step) {
    return [this, step, alive = std::weak_ptr<int>(alive_)](double fraction) {
        main_.post([this, step, alive, fraction] {
            if (alive.lock()) view_.stepProgress(step, fraction);
        });
    };
}

// Posting rather than calling makes the next step start only after the view's `closed` callback
// has returned.
void DiscShredFlow::queue(void (DiscShredFlow::*step)()) {
    main_.post([this, step, alive = std::weak_ptr<int>(alive_)] {
        if (alive.lock()) (this->*step)();
    });
}

// Checked only between steps. When it answers true, the release runs on the worker and the flow
// ends as Stopped, so every caller must return at once.
bool DiscShredFlow::stoppedHere() {
    if (!stopRequested_) return false;
    offMain([this] {
        recorder_.release(DiscRecorder::Eject::No);
        return [this] { end(DiscFlowEnd::Stopped); };
    });
    return true;
}

// Any earlier stop request is cleared, so a stop only applies to the run it was asked in. The
// chooser's answer is guarded by alive_, since the view may give it at any later time.
void DiscShredFlow::buttonShred() {
    if (state_ != State::Idle) return;
    stopRequested_ = false;
    state_ = State::Scanning;
    offMain([this] {
        auto drives = recorder_.scanDrives();
        return [this, drives = std::move(drives)] {
            state_ = State::Choosing;
            view_.chooseDrive(drives,
                              [this, alive = std::weak_ptr<int>(alive_)](std::optional<std::string> address) {
                                  if (alive.lock()) eraseSetupEnded(std::move(address));
                              });
        };
    });
}

// The record and both flags are reset first, so lastRun() describes this run alone. A cancelled
// chooser leaves the record empty apart from its defaults.
void DiscShredFlow::eraseSetupEnded(std::optional<std::string> address) {
    record_ = Record{};
    finalErase_ = false;
    burnError_ = false;
    if (!address) {
        end(DiscFlowEnd::Cancelled);
        return;
    }
    record_.address = address;
    state_ = State::Acquiring;
    offMain([this, address = *address] {
        // A drive held by another program (a burner, a player, the desktop's automounter) is
        // asked for again after a pause, for a bounded time: never a loop without end.
        AccessResult access;
        // With the defaults (250 ms, 40 attempts), a busy drive is tried 40 times with 39 pauses
        // between tries, about 9.75 s. The last try does not sleep. An attempts value of 1 or less
        // gives a single try.
        for (int attempt = 1;; ++attempt) {
            access = recorder_.acquire(address);
            if (access.problem != AccessProblem::Busy || attempt >= retry_.attempts) break;
            std::this_thread::sleep_for(retry_.pause);
        }
        MediaFacts media;
        // The media are read only when the drive was held; otherwise they stay
        // default-constructed.
        if (access.problem == AccessProblem::None) media = recorder_.media();
        return [this, access, media] { accessEnded(access, media); };
    });
}

void DiscShredFlow::accessEnded(const AccessResult& access, const MediaFacts& media) {
    // A busy drive gets the flow's own words; any other problem shows the recorder's message.
    // Neither path calls release.
    const std::string& address = *record_.address;
    if (access.problem == AccessProblem::Busy) {
        view_.report("The drive " + address +
                     " is in use by another program. Close the program that uses it and try again.");
        end(DiscFlowEnd::NotStarted);
        return;
    }
    if (access.problem != AccessProblem::None) {
        view_.report(access.message);
        end(DiscFlowEnd::NotStarted);
        return;
    }
    record_.media = media;
    // A stop asked for during the acquire ends the flow here, after the media are recorded but
    // before they are checked.
    if (stoppedHere()) return;
    if (!isRewritable(media.kind()) || media.status == DiscStatus::Empty) {
        recorder_.release(DiscRecorder::Eject::No);
        view_.report(mediaRefusal(address, media));
        end(DiscFlowEnd::NotStarted);
        return;
    }
    runErase(DiscStep::FirstErase);
}

// Both erases share this method: the step picks the state and which record field gets the outcome.
// The progress function is made on the main thread before the worker starts.
void DiscShredFlow::runErase(DiscStep step) {
    state_ = step == DiscStep::FirstErase ? State::FirstErase : State::FinalErase;
    view_.stepStarted(step);
    offMain([this, step, progress = progressFor(step)] {
        const Status erased = recorder_.erase(progress);
        // The message stays empty when the erase succeeded.
        StepOutcome outcome{!erased.ok(), erased.ok() ? std::string() : erased.error().message};
        return [this, step, outcome] {
            (step == DiscStep::FirstErase ? record_.firstErase : record_.finalErase) = outcome;
            // Whatever the outcome: after a failed first erase the burn still runs, and after a
            // failed final erase the disc is still ejected.
            view_.stepEnded(step, outcome, [this, alive = std::weak_ptr<int>(alive_)] {
                if (alive.lock()) eraseProgressPanelDidFinish();
            });
        };
    });
}

// finalErase_ is still false after the first erase, so the burn comes next. After the final erase
// it is true, so the eject comes next.
void DiscShredFlow::eraseProgressPanelDidFinish() {
    queue(finalErase_ ? &DiscShredFlow::finalEject : &DiscShredFlow::startBurn);
}

// setUpClass is called before every producer is made. The answer is null when the media kind has
// no block size. A medium with no free space gives a track of zero blocks.
std::unique_ptr<PatternTrack> DiscShredFlow::createTrack(const MediaFacts& media) {
    PatternTrackProducer::setUpClass(random_);
    const TrackProperties properties = trackPropertiesFor(media.kind());
    if (properties.blockSize == 0) return nullptr;
    // As many blocks as the medium has sectors free, whatever a block holds.
    const std::uint64_t blocks = media.freeBlocks();
    return PatternTrack::make(
        std::make_unique<PatternTrackProducer>(blocks, VerificationType::None, prefs_, random_),
        media.kind());
}

void DiscShredFlow::startBurn() {
    // A stop asked for during the first erase ends the flow here, before anything is written.
    if (stoppedHere()) return;
    state_ = State::Burn;
    view_.stepStarted(DiscStep::Burn);
    offMain([this, progress = progressFor(DiscStep::Burn)] {
        // The free space right after the first erase: the whole medium when it was erased.
        const MediaFacts media = recorder_.media();
        std::unique_ptr<PatternTrack> track = createTrack(media);
        Status burnt;
        std::uint64_t bytes = 0;
        // With no track, or a track of no blocks, burn is never called. The outcome is a failure
        // and trackBytes stays 0, so the flow goes on to end as BurnFailed.
        if (!track || track->lengthBlocks() == 0) {
            burnt = Error{0, "The disc offers no space to write the pattern track on."};
        } else {
            bytes = track->lengthBytes();
            burnt = recorder_.burn(*track, progress);
        }
        StepOutcome outcome{!burnt.ok(), burnt.ok() ? std::string() : burnt.error().message};
        return [this, outcome, bytes] {
            record_.trackBytes = bytes;
            burnDidFinish(outcome);
        };
    });
}

void DiscShredFlow::burnDidFinish(const StepOutcome& outcome) {
    // finalErase reads this to choose between the final erase and ending as BurnFailed.
    burnError_ = outcome.failed;
    record_.burn = outcome;
    view_.stepEnded(DiscStep::Burn, outcome, [this, alive = std::weak_ptr<int>(alive_)] {
        if (alive.lock()) burnProgressPanelDidFinish();
    });
}

void DiscShredFlow::burnProgressPanelDidFinish() {
    // Set before the final erase is queued, so the eraseProgressPanelDidFinish that follows it
    // goes to the eject.
    finalErase_ = true;
    queue(&DiscShredFlow::finalErase);
}

void DiscShredFlow::finalErase() {
    // The failed burn is checked before any stop request, so a run that was also asked to stop
    // still ends as BurnFailed.
    if (burnError_) {
        // No final erase and no eject after a failed burn, but the drive is not left locked:
        // the disc stays in for the user to look at or try again.
        offMain([this] {
            recorder_.release(DiscRecorder::Eject::No);
            return [this] { end(DiscFlowEnd::BurnFailed); };
        });
        return;
    }
    if (stoppedHere()) return;
    runErase(DiscStep::FinalErase);
}

void DiscShredFlow::finalEject() {
    // No stop is checked here: once the final erase has ended, the eject always runs. Its outcome
    // is always a success, since release answers nothing.
    state_ = State::Eject;
    view_.stepStarted(DiscStep::Eject);
    offMain([this] {
        recorder_.release(DiscRecorder::Eject::Yes);
        return [this] {
            view_.stepEnded(DiscStep::Eject, StepOutcome{}, [this, alive = std::weak_ptr<int>(alive_)] {
                if (alive.lock()) end(DiscFlowEnd::Finished);
            });
        };
    });
}

void DiscShredFlow::end(DiscFlowEnd how) {
    // Idle comes first, so running() is already false when the view hears of the end.
    state_ = State::Idle;
    view_.flowEnded(how);
}

}  // namespace korvane
