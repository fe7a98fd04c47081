#pragma once
#include <OGRE/OgreRenderSystem.h>

namespace qv::game {

// Hears the render system's device events: "DeviceLost" pauses the game and
// the clock and takes the mouse away, "DeviceRestored" undoes both. OpenGL
// never reports them, so the same handler also listens to the platform
// layer's synthetic device events.
class _OgreRenderSystemListener : public Ogre::RenderSystem::Listener {
public:
    _OgreRenderSystemListener();
    ~_OgreRenderSystemListener() override;

    void eventOccurred(const Ogre::String& eventName, const Ogre::NameValuePairList* parameters) override;

private:
    int mPlatformHandlerId = 0;
};

// The one listener made by the render window's set-up (null before it).
_OgreRenderSystemListener* renderSystemListener();

}  // namespace qv::game
