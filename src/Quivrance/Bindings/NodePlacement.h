#pragma once
// Places OGRE can hold. Finite numbers are not all: a scale of 1e38 or a
// translation that adds up to 6e38 reaches infinity in the world bounding
// boxes OGRE derives at the next update, and OGRE's bounding-box assertion
// ends the process. A setter that moves, turns or scales a node checks the
// node and the nodes below it afterwards: a coordinate beyond
// kMaxCoordinate, a scale beyond kMaxScale, or anything not finite, in the
// node itself or in the world, puts the node back as it was and raises the
// Lua argument error naming the bounds.

#include "Quivrance/Core/Lua.h"
#include "Quivrance/Core/LuaNumbers.h"

#include <OgreNode.h>

namespace qv::bindings {

constexpr float kMaxCoordinate = float(qv::core::kCoordinate.highest);
constexpr float kMaxScale = 1e12f;

class NodePlacementCheck {
public:
    NodePlacementCheck(lua_State* L, Ogre::Node* node);
    // After the change; raises (after putting the node back) when the
    // place is not one OGRE can hold, naming argument.
    void check(int argument) const;

private:
    lua_State* mState;
    Ogre::Node* mNode;
    Ogre::Vector3 mPosition;
    Ogre::Quaternion mOrientation;
    Ogre::Vector3 mScale;
};

// A bound setter run under the check, for the node NodeOf gives (of the
// arguments, before the setter runs).
template <lua_CFunction Setter, Ogre::Node* (*NodeOf)(lua_State*)>
int luaPlacing(lua_State* L) {
    const NodePlacementCheck placement(L, NodeOf(L));
    const int results = Setter(L);
    placement.check(2);
    return results;
}

// A rotation OGRE can normalise: finite, and not (nearly) zero.
bool isUsableOrientation(const Ogre::Quaternion& q);

}  // namespace qv::bindings
