#pragma once
#include <cstdint>
#include <set>

#include "Quivrance/Core/LuaTypeName.h"

class btCollisionObject;

namespace qv::resource {

// One of the sixteen collision groups of the physics world: the group's
// filter bit, the groups its members collide with, and the bodies of the
// group that are currently in the world (so a mask change can reach them).
struct CollisionGroup {
    std::uint16_t group = 0;
    std::uint16_t mask = 0;
    std::set<btCollisionObject*> members;
};

}  // namespace qv::resource

QV_LUA_TYPENAME(qv::resource::CollisionGroup, "struct qv::resource::InteractionsManager::CollisionGroup")
