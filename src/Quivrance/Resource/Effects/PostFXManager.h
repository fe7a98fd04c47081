#pragma once
// Post-processing effects: OGRE compositors switched on and off by name on the
// game window's main viewport. No state of its own: OGRE's compositor chain is it.

#include "Quivrance/Core/LuaTypeName.h"

#include <OgrePrerequisites.h>

#include <string>

namespace qv::resource {

class PostFXManager {
public:
    // The game window OGRE renders into, and its main viewport (null when the
    // window or the viewport does not exist yet).
    static constexpr const char* kGameWindowName = "Quivrance/Game";
    static Ogre::Viewport* mainViewport();

    // Adds the compositor at the end of the chain and switches it on, or
    // switches on the instance already there. A compositor OGRE cannot make
    // (a texture too large, a pass reading a texture it does not define) is
    // refused here, with an error naming it and its file, and leaves nothing
    // in the chain.
    static void enable(const std::string& compositorName);
    static void disable(const std::string& compositorName);
    // Points the render targets "Scene", "rt0" and "hblur" of every
    // compositor of the chain at camera; throws OGRE's error, naming the
    // compositor and the target, for one that lacks any of them.
    static void setCamera(Ogre::Camera* camera);
    // Removes every compositor of the chain (game reset).
    static void removeAll();

    static void registerLuaClass();
};

}  // namespace qv::resource

QV_LUA_TYPENAME(qv::resource::PostFXManager, "class qv::resource::PostFXManager")
