// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <ctime>

#include "desktop/schedule/ScheduleTimer.h"
#include "support/TempDir.h"

namespace korvane::desktop {
namespace {

// Further ahead than a QTimer can count (about 24.8 days): the kernel holds the moment itself.
TEST(ScheduleTimer, HoldsAMomentMonthsAhead) {
    ScheduleTimer timer;
    const std::time_t when = std::time(nullptr) + 90L * 24 * 3600;
    timer.armAt(when);
    ASSERT_TRUE(timer.secondsLeft().has_value());
    EXPECT_GT(*timer.secondsLeft(), 89L * 24 * 3600);
    EXPECT_EQ(timer.when(), when);
    timer.disarm();
    EXPECT_FALSE(timer.secondsLeft().has_value());
    EXPECT_FALSE(timer.armed());
}

// A moment that passed while nobody looked (a suspend, a clock set forward) fires at once,
// and only once.
TEST(ScheduleTimer, AMomentPastFiresAtOnceAndOnce) {
    ScheduleTimer timer;
    QSignalSpy fired(&timer, &ScheduleTimer::fired);
    timer.armAt(std::time(nullptr) - 3600);
    ASSERT_TRUE(fired.wait(10000));
    EXPECT_EQ(fired.count(), 1);
    EXPECT_FALSE(timer.armed());
    EXPECT_FALSE(timer.secondsLeft().has_value()) << "a one-shot timer";
}

TEST(ScheduleTimer, ADisarmedTimerNeverFires) {
    ScheduleTimer timer;
    QSignalSpy fired(&timer, &ScheduleTimer::fired);
    timer.armAt(std::time(nullptr) - 10);
    timer.disarm();
    // A second timer armed in the past as well fires: by then the first one's wake-up, had it
    // kept one, would have been delivered too.
    ScheduleTimer witness;
    QSignalSpy witnessed(&witness, &ScheduleTimer::fired);
    witness.armAt(std::time(nullptr) - 10);
    ASSERT_TRUE(witnessed.wait(10000));
    EXPECT_EQ(fired.count(), 0);
}

// The zone file is replaced (the user moved to another zone): the moment, named in local time,
// must be named anew. Here the test's own folder stands for /etc, and TZ for the new file.
TEST(ScheduleTimer, AZoneChangeAsksForTheMomentAnew) {
    korvane::test::TempDir etc;
    const char* old = std::getenv("TZ");
    const std::string previous = old ? old : "";
    ::setenv("TZ", "Europe/Berlin", 1);
    ScheduleTimer timer(nullptr, etc.path());
    QSignalSpy changed(&timer, &ScheduleTimer::clockChanged);
    timer.armAt(std::time(nullptr) + 3600);

    ::setenv("TZ", "America/New_York", 1);
    korvane::test::writeFile(etc / "localtime", "");
    const bool seen = changed.wait(10000);
    if (old) {
        ::setenv("TZ", previous.c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
    EXPECT_TRUE(seen);
    EXPECT_TRUE(timer.armed()) << "still armed until its owner names the moment anew";
}

}  // namespace
}  // namespace korvane::desktop
