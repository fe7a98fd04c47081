/*
 * Converts between collisionable objects and Lua values. A collisionable is pushed as the Lua
 * handle of its own kind, and a Lua handle is turned back into its collisionable. The same three
 * registry names, one per kind, serve both directions, so a new kind needs a name in
 * handleTypeNameOf before either direction accepts it.
 */
#include "Quivrance/Resource/Physics/AbstractCollisionable.h"

#include <btBulletDynamicsCommon.h>

#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaHandle.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Resource/Physics/Collisional.h"
#include "Quivrance/Resource/Physics/Physical.h"

namespace qv::resource {

// Bullet gives a body a broadphase handle only while it is added to a world, so a body without one
// is not in a world, and neither is an object without a body.
bool AbstractCollisionable::isInWorld() const { return body && body->getBroadphaseHandle(); }

void AbstractCollisionable::registerLuaClass() {
    lua_State* L = qv::core::LuaManager::getInstance()->getMainState();
    qv::core::LuaClassRegistrar registrar(L, qv::core::luaTypeName<AbstractCollisionable>(), "AbstractCollisionable");
    registrar.publish();
}

const char* collisionableTypeName(int kind) {
    switch (kind) {
    case AbstractCollisionable::CT_DECOR: return "CT_DECOR";
    case AbstractCollisionable::CT_PHYSICAL: return "CT_PHYSICAL";
    case AbstractCollisionable::CT_COLLISIONAL: return "CT_COLLISIONAL";
    default: return "unknown";
    }
}

void luaPushCollisionableType(int kind, lua_State* L) { lua_pushstring(L, collisionableTypeName(kind)); }

namespace {
// The registry name of each kind's handle metatable; null for any other kind, which
// luaPushCollisionable turns into nil.
const char* handleTypeNameOf(int kind) {
    switch (kind) {
    case AbstractCollisionable::CT_DECOR: return kDecorHandleTypeName;
    case AbstractCollisionable::CT_PHYSICAL: return qv::core::luaTypeName<qv::core::Handle<Physical>>();
    case AbstractCollisionable::CT_COLLISIONAL: return qv::core::luaTypeName<qv::core::Handle<Collisional>>();
    default: return nullptr;
    }
}
}  // namespace

void luaPushCollisionable(lua_State* L, AbstractCollisionable* object) {
    const char* typeName = object ? handleTypeNameOf(object->getCollisionableType()) : nullptr;
    // Every collisionable kind is also reference counted.
    auto* counted = dynamic_cast<qv::core::AbstractReferenceCounted*>(object);
    if (!typeName || !counted) {
        lua_pushnil(L);
        return;
    }
    qv::core::luaPushCountedObject(L, counted, typeName);
}

AbstractCollisionable* luaToCollisionable(lua_State* L, int index) {
    // lua_getmetatable pushes the metatable only when there is one, so an early return leaves the
    // stack as it was.
    if (lua_type(L, index) != LUA_TUSERDATA || !lua_getmetatable(L, index)) return nullptr;
    bool known = false;
    // The loop compares the value's metatable, now at -2, with the registered metatable of each
    // kind, from 0 to 2, and stops at the first match.
    for (int kind = 0; kind <= 2 && !known; ++kind) {
        lua_getfield(L, LUA_REGISTRYINDEX, handleTypeNameOf(kind));
        known = lua_rawequal(L, -1, -2) != 0;
        lua_pop(L, 1);
    }
    // Pops the metatable, so the stack is back to its size on entry whichever way the loop ended.
    lua_pop(L, 1);
    if (!known) return nullptr;
    return dynamic_cast<AbstractCollisionable*>(qv::core::luaToCountedObject(L, index));
}

}  // namespace qv::resource
