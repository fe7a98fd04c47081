#pragma once
#include <cstdint>

namespace Ogre {
class Root;
}

namespace qv::game {

// Drives OGRE's frame through Root's frame-started, render-target update and
// frame-ended steps with event times read from the game clock, so every frame
// listener sees paused time as no time at all.
class OgreFrameDriver {
public:
    explicit OgreFrameDriver(Ogre::Root& root);

    // Forget earlier readings: the next event counts from now.
    void clearEventTimes();
    // Each returns OGRE's result (false: a listener asked to stop).
    bool frameStarted();
    bool updateRenderTargets();
    bool frameEnded();

private:
    float secondsSince(uint32_t& last);

    Ogre::Root& mRoot;
    uint32_t mLastStarted = 0;
    uint32_t mLastEnded = 0;
    uint32_t mLastQueued = 0;
};

}  // namespace qv::game
