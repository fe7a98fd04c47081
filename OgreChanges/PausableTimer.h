#pragma once
#include <cstdint>
#include <functional>

namespace qv::ogre {

// The game clock. OGRE's own Timer cannot be paused, so the engine keeps this
// one next to it and feeds every frame event from it: while it is paused its
// readings stand still, and once resumed the paused time is left out of every
// later reading. Readings are cut to 32 bits, as the game code expects them to
// wrap.
class PausableTimer {
public:
    // Microseconds from an arbitrary origin; it must never go backwards.
    using TimeSource = std::function<int64_t()>;

    PausableTimer();
    explicit PausableTimer(TimeSource source);

    // Restarts from zero, running, with no paused time (also when paused).
    void reset();
    // Milliseconds since the last reset less the paused time; wraps at 2^32.
    uint32_t getMilliseconds();
    // Microseconds since the last reset less the paused time; wraps at 2^32.
    uint32_t getMicroseconds();
    // true pauses, false resumes. Pauses are not counted: one resume undoes
    // any number of pauses, and pausing again moves the pause start to now.
    void setPaused(bool paused);
    bool isPaused() const { return !mRunning; }
    // Replaces the clock the timer reads (tests drive time by hand) and
    // resets the timer.
    void setTimeSource(TimeSource source);

    static int64_t steadyMicroseconds();

private:
    int64_t elapsedMicroseconds();
    void bankPausedTime(int64_t now);

    TimeSource mSource;
    int64_t mStart = 0;
    int64_t mPauseStart = 0;
    int64_t mPausedTotal = 0;
    bool mRunning = true;
};

// Root's timer of the original engine: the clock of the whole game, read by
// the main loop, the frame events, the Lua `Timer` class and the debugger.
PausableTimer& gameTimer();

}  // namespace qv::ogre
