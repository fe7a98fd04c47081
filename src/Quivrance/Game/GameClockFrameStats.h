#pragma once
// The frame-rate half of a render target's statistics (frames per second,
// best and worst frame times), kept by OGRE's rules but read from the game
// clock: while the game clock is paused (the Lua pause, a device loss, the
// debugger holding a script) the readings stand still, where OGRE's own,
// read from a timer of its own that nothing can pause, move on.
#include <OGRE/OgreRenderTarget.h>

#include <cstdint>

namespace qv::game {

class GameClockFrameStats {
public:
    // Starts afresh at the given reading (OGRE's resetStatistics).
    void reset(std::uint32_t nowMilliseconds);
    // One frame drawn at the given reading (OGRE's updateStats): the frame
    // times at once, the rates once more than a second has passed.
    void frameDrawn(std::uint32_t nowMilliseconds);
    // Writes the rates and frame times into stats; the counts stay.
    void copyInto(Ogre::RenderTarget::FrameStats& stats) const;

private:
    float mLastFPS = 0, mAvgFPS = 0, mBestFPS = 0, mWorstFPS = 999;
    unsigned long mBestFrameTime = 999999, mWorstFrameTime = 0;
    std::uint32_t mLastTime = 0, mLastSecond = 0;
    std::uint32_t mFrameCount = 0;
};

}  // namespace qv::game
