// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>

#include "DiscTestSupport.h"
#include "FakeDisc.h"
#include "disc/DiscShredFlow.h"
#include "platform/QueuedMainThread.h"

namespace korvane {
namespace {

using test::FakeRecorder;
using test::RecordingView;
using Calls = std::vector<std::string>;

// The one address the fake lists, the view chooses and the recorder logs in its "acquire "
// entries, so a mismatch anywhere shows up as a different call log.
const std::string kDrive = "/dev/sr0";

// Facts for a blank, erasable CD-RW with the given free space. Profile 0x0a is the row that the
// track tests map to a blankable CD with raw 2352-byte blocks.
MediaFacts cdrw(std::uint64_t freeBytes) {
    MediaFacts m;
    m.status = DiscStatus::Blank;
    m.profile = 0x0a;
    m.profileName = "CD-RW";
    m.erasable = true;
    m.freeBytes = freeBytes;
    return m;
}

// Wires one flow to fakes. The flow is declared last because members are built in declaration
// order, and it holds the recorder, view, main thread, preferences and random source, which must
// exist first.
struct Flow {
    test::PatternSetting setting{3};
    ProcessRandom random;
    QueuedMainThread main;
    FakeRecorder recorder;
    RecordingView view;
    // The retry has no delay and a limit of 40, so the held-drive case below reaches exactly 40
    // acquire calls without waiting.
    DiscShredFlow flow{recorder,        view,   main,
                       setting.prefs(), random, AccessRetry{std::chrono::milliseconds{0}, 40}};

    Flow() {
        // Ten free 2048-byte sectors, so a full run burns a 10-block track of 10 × 2352 = 23520
        // raw bytes.
        recorder.drives = {DriveEntry{kDrive, "HL-DT-ST", "GH24NSD1", true, cdrw(10 * 2048)}};
        recorder.facts = cdrw(10 * 2048);
        view.answer = kDrive;
    }
    // Starts one run and pumps the queued main thread until the view hears how the run ended.
    // ended is cleared first so a second run on the same fixture waits for its own end, not the
    // earlier one.
    void run() {
        view.ended.reset();
        flow.buttonShred();
        main.runUntil([&] { return view.ended.has_value(); });
        EXPECT_FALSE(flow.running());
    }
};

// Titles as the view prints them, so the expected strings follow stepTitle.
const std::string kErase = stepTitle(DiscStep::FirstErase);
const std::string kBurn = stepTitle(DiscStep::Burn);
const std::string kErase2 = stepTitle(DiscStep::FinalErase);
const std::string kEject = stepTitle(DiscStep::Eject);

TEST(DiscShredFlow, CancellingTheChooserHoldsNothingAndChangesNothing) {
    Flow f;
    // With no answer the chooser reports a cancel, so the flow must stop after the scan without
    // acquiring the drive.
    f.view.answer.reset();
    f.run();
    EXPECT_EQ(f.recorder.calls(), Calls{"scan"});
    EXPECT_EQ(*f.view.ended, DiscFlowEnd::Cancelled);
    EXPECT_TRUE(f.view.shown.empty());
}

TEST(DiscShredFlow, AFullRunErasesBurnsTheWholeMediumErasesAgainAndEjects) {
    Flow f;
    f.run();
    EXPECT_EQ(f.recorder.calls(), (Calls{"scan", "acquire " + kDrive, "media", "erase", "media",
                                         "burn 10x2352", "erase again", "release, eject"}));
    // Each step ends before the next begins: the next is queued, not started from the end's
    // callback.
    EXPECT_EQ(f.view.shown, (Calls{"start " + kErase, "end " + kErase, "closed", "start " + kBurn,
                                   "end " + kBurn, "closed", "start " + kErase2, "end " + kErase2, "closed",
                                   "start " + kEject, "end " + kEject, "closed"}));
    EXPECT_EQ(*f.view.ended, DiscFlowEnd::Finished);
    // The 23520 bytes come from the 10 free sectors, each widened to a 2352-byte block.
    EXPECT_EQ(f.recorder.burntData, std::vector<unsigned char>(10 * 2352, 0x00));  // pattern 3
    EXPECT_EQ(f.flow.lastRun().trackBytes, 10u * 2352);
    EXPECT_GT(f.view.progressReports, 0);
}

// One row per failing step: which fake steps fail, and the expected log after the four calls every
// case shares (scan, acquire, media, erase).
struct FailureCase {
    const char* name;
    bool firstEraseFails, burnFails, finalEraseFails;
    Calls tail;  // the recorder's calls after the first erase
    DiscFlowEnd end;
};

class StepFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(StepFailures, DecideTheNextStepAsTheFlowSays) {
    const FailureCase& c = GetParam();
    Flow f;
    // Only whether a step failed and, for the burn, its message matter here; the first erase fails
    // with an errno of 0, the burn with EIO.
    if (c.firstEraseFails) f.recorder.firstErase = Error{0, "SORRY 0x20130 unsuitable for blanking"};
    if (c.burnFails) f.recorder.burnResult = Error{EIO, "SORRY 0x20148 Cannot write"};
    if (c.finalEraseFails) f.recorder.finalErase = Error{0, "SORRY 0x20130 unsuitable for blanking"};
    f.run();
    Calls calls = f.recorder.calls();
    // Guards the slice below, which skips scan, acquire, media and the first erase.
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(Calls(calls.begin() + 4, calls.end()), c.tail);
    EXPECT_EQ(*f.view.ended, c.end);
    // A failed burn must reach the view with the recorder's own message after " failed: ".
    if (c.burnFails) {
        EXPECT_NE(std::find(f.view.shown.begin(), f.view.shown.end(),
                            "end " + kBurn + " failed: SORRY 0x20148 Cannot write"),
                  f.view.shown.end());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Flow, StepFailures,
    ::testing::Values(FailureCase{"FailedFirstEraseStillBurns",
                                  true,
                                  false,
                                  false,
                                  {"media", "burn 10x2352", "erase again", "release, eject"},
                                  DiscFlowEnd::Finished},
                      // No final erase and no eject, but the drive is let go.
                      FailureCase{"FailedBurnStopsBeforeTheFinalErase",
                                  false,
                                  true,
                                  false,
                                  {"media", "burn 10x2352", "release"},
                                  DiscFlowEnd::BurnFailed},
                      FailureCase{"FailedFinalEraseStillEjects",
                                  false,
                                  false,
                                  true,
                                  {"media", "burn 10x2352", "erase again", "release, eject"},
                                  DiscFlowEnd::Finished}),
    [](const ::testing::TestParamInfo<FailureCase>& p) { return std::string(p.param.name); });

TEST(DiscShredFlow, ADriveInUseIsAskedForAgainForABoundedTime) {
    Flow f;
    // Three Busy answers come first, so the fourth acquire succeeds and the run goes on to the
    // end.
    f.recorder.busyAttempts = 3;
    f.run();
    const Calls calls = f.recorder.calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "acquire " + kDrive), 4);
    EXPECT_EQ(*f.view.ended, DiscFlowEnd::Finished);

    Flow held;
    // Far more busy answers than the retry limit of 40, so the flow gives up while the drive is
    // still busy.
    held.recorder.busyAttempts = 1000;
    held.run();
    const Calls heldCalls = held.recorder.calls();
    EXPECT_EQ(std::count(heldCalls.begin(), heldCalls.end(), "acquire " + kDrive), 40);
    EXPECT_EQ(heldCalls.back(), "acquire " + kDrive);  // nothing erased, nothing to release
    // Only the in-use message is shown; no step was ever started.
    ASSERT_EQ(held.view.shown.size(), 1u);
    EXPECT_NE(held.view.shown[0].find("in use by another program"), std::string::npos);
    EXPECT_EQ(*held.view.ended, DiscFlowEnd::NotStarted);
}

TEST(DiscShredFlow, RefusesWhatCannotBeHadOrRewrittenBeforeAnyErase) {
    Flow denied;
    // A permission refusal is passed on verbatim through report, and the media is never read.
    denied.recorder.refusal = {AccessProblem::Permission, "You may not open the drive /dev/sr0"};
    denied.run();
    EXPECT_EQ(denied.recorder.calls(), (Calls{"scan", "acquire " + kDrive}));
    EXPECT_EQ(denied.view.shown, Calls{"report You may not open the drive /dev/sr0"});

    Flow cdr;
    // Profile 0x09 is the CD-R row of the track tests, which has no track. The flow reads the
    // media, finds it not rewritable and lets the drive go before any erase.
    cdr.recorder.facts.profile = 0x09;
    cdr.recorder.facts.profileName = "CD-R";
    cdr.run();
    EXPECT_EQ(cdr.recorder.calls(), (Calls{"scan", "acquire " + kDrive, "media", "release"}));
    ASSERT_EQ(cdr.view.shown.size(), 1u);
    EXPECT_NE(cdr.view.shown[0].find("not rewritable"), std::string::npos);
    EXPECT_EQ(*cdr.view.ended, DiscFlowEnd::NotStarted);
}

TEST(DiscShredFlow, TheTrackIsAsLongAsTheFreeSpaceAfterTheFirstErase) {
    Flow f;
    // Free space is counted in 2048-byte sectors; each takes one raw 2352-byte CD block, and a
    // partial sector is not written.
    f.recorder.facts = cdrw(300 * 2048 + 100);
    // 300 × 2048 + 100 free bytes give 300 whole sectors, so the burn is 300 blocks of 2352 and
    // the 100 spare bytes are left out.
    f.run();
    const Calls calls = f.recorder.calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "burn 300x2352"), calls.end());

    Flow dvd;
    dvd.recorder.facts.profile = 0x1a;  // DVD+RW: written in place, 2048-byte blocks
    // For the DVD, 4096 free sectors become 4096 blocks of 2048 bytes, one to one, with no
    // widening to raw CD blocks.
    dvd.recorder.facts.freeBytes = 4096 * 2048;
    dvd.run();
    const Calls dvdCalls = dvd.recorder.calls();
    EXPECT_NE(std::find(dvdCalls.begin(), dvdCalls.end(), "burn 4096x2048"), dvdCalls.end());
}

TEST(DiscShredFlow, AStopEndsTheStepUnderWayAndGoesNoFurther) {
    Flow f;
    // Stopping from the view's start callback stands for the user pressing stop as the first erase
    // appears.
    f.view.onStepStarted = [&](DiscStep step) {
        if (step == DiscStep::FirstErase) f.flow.stop();
    };
    f.run();
    // The fake's erase still returns. The flow then releases without ejecting and skips the burn
    // and the final erase.
    EXPECT_EQ(f.recorder.calls(), (Calls{"scan", "acquire " + kDrive, "media", "erase", "release"}));
    EXPECT_EQ(*f.view.ended, DiscFlowEnd::Stopped);

    // The stop belongs to that run: the next runs through.
    f.view.onStepStarted = nullptr;
    f.run();
    EXPECT_EQ(*f.view.ended, DiscFlowEnd::Finished);
}

TEST(DiscShredFlow, ASecondStartShowsTheChooserAgainAndRunsAgain) {
    Flow f;
    f.run();
    f.run();
    // Each run scans again and shows the chooser again; the second list still holds the one drive.
    EXPECT_EQ(f.view.choosers.size(), 2u);
    EXPECT_EQ(f.view.choosers[1].size(), 1u);
    const Calls calls = f.recorder.calls();
    // Both runs end with release and eject, so the second run is a complete one too.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "release, eject"), 2);
    EXPECT_EQ(*f.view.ended, DiscFlowEnd::Finished);
}

}  // namespace
}  // namespace korvane
