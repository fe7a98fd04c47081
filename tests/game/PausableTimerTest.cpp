/*
 * Tests for PausableTimer that inject a hand-driven microsecond clock, so each reading can be
 * checked against exact elapsed times. Each test advances the clock in whole milliseconds, toggles
 * pause or reset, and compares the timer's readings.
 */
#include <gtest/gtest.h>

#include "OgreChanges/PausableTimer.h"

namespace {

struct ManualClock {
    int64_t micros = 0;
    // The lambda captures this, so the clock must outlive any timer built from it.
    qv::ogre::PausableTimer::TimeSource source() {
        return [this] { return micros; };
    }
    void advanceMs(int64_t ms) { micros += ms * 1000; }
};

// Trace: 1000 ms running, then 2000 and 3000 ms paused, then 500 ms running, which gives 1000 +
// 500 = 1500.
TEST(PausableTimer, PausedReadingsStandStillAndPausedTimeIsLeftOut) {
    ManualClock clock;
    qv::ogre::PausableTimer timer(clock.source());
    clock.advanceMs(1000);
    timer.setPaused(true);
    clock.advanceMs(2000);
    // The reading taken while paused is the 1000 ms that ran before the pause.
    const uint32_t first = timer.getMilliseconds();
    clock.advanceMs(3000);
    EXPECT_EQ(first, 1000u);
    EXPECT_EQ(timer.getMilliseconds(), first);
    timer.setPaused(false);
    clock.advanceMs(500);
    // 6.5 s of wall time, 5 s of them paused.
    EXPECT_EQ(timer.getMilliseconds(), 1500u);
    EXPECT_EQ(timer.getMicroseconds(), 1500000u);
}

TEST(PausableTimer, ResumingARunningTimerChangesNothing) {
    ManualClock clock;
    qv::ogre::PausableTimer timer(clock.source());
    clock.advanceMs(700);
    timer.setPaused(false);
    timer.setPaused(false);
    EXPECT_EQ(timer.getMilliseconds(), 700u);
}

// Trace: 100 ms running, then 200 ms paused and banked by the read. The 300 ms before the second
// pause counts as running, and the 400 ms after it is paused, so the result is 100 + 300 = 400.
TEST(PausableTimer, PausingAPausedTimerCountsTheTimeSinceTheLastBankAsRunning) {
    ManualClock clock;
    qv::ogre::PausableTimer timer(clock.source());
    clock.advanceMs(100);
    timer.setPaused(true);
    clock.advanceMs(200);
    EXPECT_EQ(timer.getMilliseconds(), 100u);  // banks the 200 ms paused so far
    clock.advanceMs(300);
    timer.setPaused(true);  // moves the pause start without banking the 300 ms
    clock.advanceMs(400);
    timer.setPaused(false);
    EXPECT_EQ(timer.getMilliseconds(), 400u);
}

TEST(PausableTimer, ResetOfAPausedTimerLeavesItRunningFromZero) {
    ManualClock clock;
    qv::ogre::PausableTimer timer(clock.source());
    clock.advanceMs(100);
    timer.setPaused(true);
    timer.reset();
    EXPECT_FALSE(timer.isPaused());
    EXPECT_EQ(timer.getMilliseconds(), 0u);
    clock.advanceMs(25);
    EXPECT_EQ(timer.getMilliseconds(), 25u);
}

TEST(PausableTimer, MillisecondsWrapAt32Bits) {
    ManualClock clock;
    qv::ogre::PausableTimer timer(clock.source());
    // The clock starts 10 ms short of 2^32 ms, so the next 30 ms carry the millisecond reading
    // past the 32-bit limit.
    clock.advanceMs((int64_t(1) << 32) - 10);
    const uint32_t before = timer.getMilliseconds();
    EXPECT_EQ(before, 0xFFFFFFF6u);
    clock.advanceMs(30);
    const uint32_t after = timer.getMilliseconds();
    EXPECT_EQ(after, 20u);
    // Unsigned subtraction still gives the true 30 ms gap across the wrap.
    EXPECT_EQ(static_cast<uint32_t>(after - before), 30u);
}

// Uses the real steady clock and busy-waits 3000 µs on it.
TEST(PausableTimer, SteadyClockRuns) {
    qv::ogre::PausableTimer timer;
    const int64_t start = qv::ogre::PausableTimer::steadyMicroseconds();
    while (qv::ogre::PausableTimer::steadyMicroseconds() - start < 3000) {
    }
    EXPECT_GE(timer.getMicroseconds(), 3000u);
}

}  // namespace
