/*
 * A timer whose reading leaves out time spent paused, counted in microseconds from a source that
 * can be replaced. A reading is now minus the start minus the banked pauses. A pause is banked
 * when the timer resumes or is read. gameTimer gives the one shared instance.
 */
#include "OgreChanges/PausableTimer.h"

#include <chrono>
#include <utility>

namespace qv::ogre {

int64_t PausableTimer::steadyMicroseconds() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

PausableTimer::PausableTimer() : PausableTimer(&PausableTimer::steadyMicroseconds) {}

PausableTimer::PausableTimer(TimeSource source) : mSource(std::move(source)) {
    reset();
}

void PausableTimer::setTimeSource(TimeSource source) {
    mSource = std::move(source);
    // Readings from different sources cannot be compared, so the timer starts again.
    reset();
}

void PausableTimer::reset() {
    mStart = mSource();
    mPauseStart = mStart;
    mPausedTotal = 0;
    mRunning = true;
}

void PausableTimer::bankPausedTime(int64_t now) {
    // Example: start 0, pause at 1000. A read at 1500 banks 500 and gives 1000. A read at 1800
    // banks 300 more and still gives 1000.
    mPausedTotal += now - mPauseStart;
    mPauseStart = now;
}

int64_t PausableTimer::elapsedMicroseconds() {
    const int64_t now = mSource();
    // A paused timer banks its pause so far, so two readings during one
    // pause agree.
    if (!mRunning)
        bankPausedTime(now);
    return now - mStart - mPausedTotal;
}

uint32_t PausableTimer::getMilliseconds() {
    // Truncation to 32 bits makes milliseconds wrap after about 49.7 days.
    return static_cast<uint32_t>(static_cast<uint64_t>(elapsedMicroseconds() / 1000));
}

uint32_t PausableTimer::getMicroseconds() {
    // Microseconds wrap after about 71.6 minutes.
    return static_cast<uint32_t>(static_cast<uint64_t>(elapsedMicroseconds()));
}

void PausableTimer::setPaused(bool paused) {
    const int64_t now = mSource();
    if (paused) {
        mRunning = false;
        mPauseStart = now;
    } else if (!mRunning) {
        bankPausedTime(now);
        mRunning = true;
    }
}

PausableTimer& gameTimer() {
    static PausableTimer timer;
    return timer;
}

}  // namespace qv::ogre
