/*
 * Drives OGRE's Root through its frame steps by hand, giving each step the time since that same
 * step last ran, read from the game timer. The caller must still call the three steps in frame
 * order; clearEventTimes resets all three stamps together.
 */
#include "Quivrance/Game/OgreFrameDriver.h"

#include <OGRE/OgreFrameListener.h>
#include <OGRE/OgreRoot.h>

#include "OgreChanges/PausableTimer.h"

namespace qv::game {

OgreFrameDriver::OgreFrameDriver(Ogre::Root& root) : mRoot(root) { clearEventTimes(); }

void OgreFrameDriver::clearEventTimes() {
    const uint32_t now = ogre::gameTimer().getMicroseconds();
    mLastStarted = mLastEnded = mLastQueued = now;
}

// For example, last 4294967000 and now 296 give 592 µs, which is 0.000592 s.
float OgreFrameDriver::secondsSince(uint32_t& last) {
    const uint32_t now = ogre::gameTimer().getMicroseconds();
    // Unsigned difference: right across the 32-bit wrap.
    const float seconds = static_cast<float>(now - last) / 1000000.0f;
    last = now;
    return seconds;
}

bool OgreFrameDriver::frameStarted() {
    Ogre::FrameEvent event;
    event.timeSinceLastEvent = event.timeSinceLastFrame = secondsSince(mLastStarted);
    return mRoot._fireFrameStarted(event);
}

bool OgreFrameDriver::updateRenderTargets() {
    Ogre::FrameEvent event;
    event.timeSinceLastEvent = event.timeSinceLastFrame = secondsSince(mLastQueued);
    return mRoot._updateAllRenderTargets(event);
}

bool OgreFrameDriver::frameEnded() {
    Ogre::FrameEvent event;
    event.timeSinceLastEvent = event.timeSinceLastFrame = secondsSince(mLastEnded);
    return mRoot._fireFrameEnded(event);
}

}  // namespace qv::game
