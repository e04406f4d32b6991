#include <gtest/gtest.h>

#include <QSignalSpy>
#include <ctime>

#include "desktop/schedule/ScheduleTimer.h"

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

}  // namespace
}  // namespace korvane::desktop
