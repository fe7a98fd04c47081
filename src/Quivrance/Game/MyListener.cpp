#include "Quivrance/Game/MyListener.h"

#include <chrono>
#include <thread>

namespace qv::game {

namespace {
void yieldOneMillisecond() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }
}  // namespace

void MyListener::scriptParseStarted(const Ogre::String&, bool&) { yieldOneMillisecond(); }
void MyListener::scriptParseEnded(const Ogre::String&, bool) { yieldOneMillisecond(); }
void MyListener::resourceLoadStarted(const Ogre::ResourcePtr&) { yieldOneMillisecond(); }
void MyListener::resourceLoadEnded() { yieldOneMillisecond(); }

}  // namespace qv::game
