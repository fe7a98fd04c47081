#pragma once
#include <cstdint>
#include <string>

#include "Quivrance/Core/Lua.h"
#include "Quivrance/Core/LuaTypeName.h"
#include "Quivrance/Resource/Physics/CollisionGroup.h"

class btRigidBody;

namespace qv::resource {

// Everything that takes part in the physics world (decors, physical objects,
// collision objects). The body's user pointer points at this part, which is
// how contacts and ray hits lead back to the engine object.
class AbstractCollisionable {
public:
    enum Kind { CT_DECOR = 0, CT_PHYSICAL = 1, CT_COLLISIONAL = 2 };

    virtual ~AbstractCollisionable() = default;
    virtual int getCollisionableType() const = 0;
    virtual CollisionGroup* getGroup() const { return group; }

    btRigidBody* getBody() const { return body; }
    bool isInWorld() const;

    // The class table `AbstractCollisionable` (no entries; base of the
    // collisionable classes).
    static void registerLuaClass();

    // The collisionable of a user pointer stored in a Bullet body.
    static AbstractCollisionable* fromUserPointer(void* pointer) {
        return static_cast<AbstractCollisionable*>(pointer);
    }
    void* asUserPointer() { return this; }

protected:
    btRigidBody* body = nullptr;
    CollisionGroup* group = nullptr;
    // The world the object was made for (see InteractionsManager::worldId).
    std::uint32_t worldId = 0;
};

// "CT_DECOR", "CT_PHYSICAL", "CT_COLLISIONAL" or "unknown".
const char* collisionableTypeName(int kind);
void luaPushCollisionableType(int kind, lua_State* L);
// Pushes the object as the handle of its own kind (one reference more); a
// null object or an unknown kind pushes nil, so a caller's count of pushed
// values never changes.
void luaPushCollisionable(lua_State* L, AbstractCollisionable* object);
// The collisionable of a Collisional, Physical or Decor handle at index; null
// for any other value.
AbstractCollisionable* luaToCollisionable(lua_State* L, int index);
// Registry names of the decor classes (the decor subsystem registers them).
constexpr const char* kDecorHandleTypeName = "class qv::core::Handle<class qv::resource::Decor>";

}  // namespace qv::resource

QV_LUA_TYPENAME(qv::resource::AbstractCollisionable, "class qv::resource::AbstractCollisionable")
