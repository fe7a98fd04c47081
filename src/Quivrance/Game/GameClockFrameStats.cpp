/*
 * Keeps the frame rates and frame times from readings the caller passes in: reset starts afresh,
 * frameDrawn updates the frame times at every call and the rates after more than a second,
 * copyInto hands them to OGRE's FrameStats.
 */
#include "Quivrance/Game/GameClockFrameStats.h"

#include <algorithm>

namespace qv::game {

void GameClockFrameStats::reset(std::uint32_t nowMilliseconds) {
    *this = GameClockFrameStats();
    mLastTime = nowMilliseconds;
    mLastSecond = nowMilliseconds;
}

void GameClockFrameStats::frameDrawn(std::uint32_t nowMilliseconds) {
    ++mFrameCount;
    // Differences of 32-bit readings: right across the clock's wrap.
    const unsigned long frameTime = std::uint32_t(nowMilliseconds - mLastTime);
    mLastTime = nowMilliseconds;
    mBestFrameTime = std::min(mBestFrameTime, frameTime);
    mWorstFrameTime = std::max(mWorstFrameTime, frameTime);
    const std::uint32_t sinceSecond = nowMilliseconds - mLastSecond;
    if (sinceSecond > 1000) {
        // 61 frames over 1016 ms give about 60.04 frames per second.
        mLastFPS = float(mFrameCount) / float(sinceSecond) * 1000.0f;
        // A running halving rather than a true mean, with 0 taken as no rate yet.
        mAvgFPS = mAvgFPS == 0 ? mLastFPS : (mAvgFPS + mLastFPS) / 2;
        mBestFPS = std::max(mBestFPS, mLastFPS);
        mWorstFPS = std::min(mWorstFPS, mLastFPS);
        mLastSecond = nowMilliseconds;
        mFrameCount = 0;
    }
}

void GameClockFrameStats::copyInto(Ogre::RenderTarget::FrameStats& stats) const {
    stats.lastFPS = mLastFPS;
    stats.avgFPS = mAvgFPS;
    stats.bestFPS = mBestFPS;
    stats.worstFPS = mWorstFPS;
    stats.bestFrameTime = mBestFrameTime;
    stats.worstFrameTime = mWorstFrameTime;
}

}  // namespace qv::game
