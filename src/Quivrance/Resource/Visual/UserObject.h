#pragma once
// What the engine stores in an OGRE movable object's user bindings: the
// resource type number and name of the engine object behind it, so picking
// code can tell a visual (3, "Visual") from any other kind before it casts.

#include <OgreAny.h>
#include <OgreMovableObject.h>
#include <OgreUserObjectBindings.h>

#include <cstdint>

namespace qv::resource {

struct EngineUserObject {
    std::uint16_t typeId = 0;
    const char* typeName = "";
    void* object = nullptr;
};

inline void setEngineUserObject(Ogre::MovableObject* movable, const EngineUserObject& user) {
    movable->getUserObjectBindings().setUserAny(Ogre::Any(user));
}

// Null when the movable carries no engine object.
inline const EngineUserObject* engineUserObject(const Ogre::MovableObject* movable) {
    const Ogre::Any& any = movable->getUserObjectBindings().getUserAny();
    return Ogre::any_cast<EngineUserObject>(&any);
}

}  // namespace qv::resource
