/*
 * Routes render-device loss and restore to the game manager. The same method serves OGRE's
 * render-system events and the platform's device-event handler, which passes only the event name.
 */
#include "Quivrance/Game/OgreRenderSystemListener.h"

#include "Platform/DeviceEvents.h"
#include "Quivrance/Game/GameManager.h"

namespace qv::game {

_OgreRenderSystemListener::_OgreRenderSystemListener() {
    mPlatformHandlerId = platform::addDeviceEventHandler(
        [this](const std::string& name) { eventOccurred(name, nullptr); });
}

_OgreRenderSystemListener::~_OgreRenderSystemListener() {
    platform::removeDeviceEventHandler(mPlatformHandlerId);
}

void _OgreRenderSystemListener::eventOccurred(const Ogre::String& eventName, const Ogre::NameValuePairList*) {
    GameManager* game = core::Manager<GameManager>::getInstance();
    // Loss destroys the mouse. Restore recreates it with the game's enabled flag at position 0,0,
    // then sets the mouse area again.
    if (eventName == "DeviceLost") {
        game->setDeviceLost(true);
        game->input().destroyMouse();
    } else if (eventName == "DeviceRestored") {
        game->setDeviceLost(false);
        game->input().recreateMouse(game->mouseEnabled(), 0, 0);
        game->setMouseArea();
    }
}

}  // namespace qv::game
