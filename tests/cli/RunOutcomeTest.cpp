// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "cli/RunOutcome.h"

namespace korvane::cli {
namespace {

bool onlyKeepIsThere(const std::string& entry) { return entry == "/d/keep"; }

// The last word on "destroyed" is what is on the disk, and every path is said as it is named now.
TEST(RunOutcome, SaysWhatIsLeftAsItIsNow) {
    RunReport report;
    report.entries.push_back({"/d/gone", false, EntryResult::Destroyed, {}});
    report.entries.push_back({"/d/keep", false, EntryResult::Destroyed, {}});
    // Put back after its name shredding failed: the path inside the holding folder is stale.
    report.entries.push_back(
        {"/d/dir",
         false,
         EntryResult::NotShredded,
         {{"/d/Korvane X Items (17)/dir/locked", "name not shredded", 1, "Operation not permitted"}}});
    report.entries.push_back({"/d/linked", false, EntryResult::Destroyed, {}});
    RunFacts facts;
    facts.namesOutside = {{"/d/linked", 2}};
    facts.stillThere = onlyKeepIsThere;

    const RunOutcome outcome = describeRun(report, facts);

    EXPECT_FALSE(outcome.everythingDestroyed);
    EXPECT_EQ(outcome.lines,
              (std::vector<std::string>{
                  "not fully destroyed: /d/keep",
                  "  /d/keep: still there after the run",
                  "not shredded: /d/dir",
                  "  /d/dir/locked: name not shredded: Operation not permitted",
                  "/d/linked: not overwritten: its data has 2 more names outside what you chose; "
                  "only this name was removed",
              }));
    EXPECT_TRUE(
        describeRun(RunReport{{{"/d/gone", false, EntryResult::Destroyed, {}}}}, facts).everythingDestroyed);
}

}  // namespace
}  // namespace korvane::cli
