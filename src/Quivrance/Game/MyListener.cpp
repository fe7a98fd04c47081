#include "Quivrance/Game/MyListener.h"

#include <chrono>
#include <thread>

#include "Quivrance/Core/LoadingScreenPulse.h"

namespace qv::game {

namespace {
// The loading screen decodes on its thread meanwhile; the intro, which
// plays while the start-up loads resources, also has its newest frame drawn
// (by this thread, which alone draws).
void yieldOneMillisecond() {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    core::keepIntroMoving();
}
}  // namespace

void MyListener::scriptParseStarted(const Ogre::String&, bool&) { yieldOneMillisecond(); }
void MyListener::scriptParseEnded(const Ogre::String&, bool) { yieldOneMillisecond(); }
void MyListener::resourceLoadStarted(const Ogre::ResourcePtr&) { yieldOneMillisecond(); }
void MyListener::resourceLoadEnded() { yieldOneMillisecond(); }

}  // namespace qv::game
