// The class table `InteractionsManager` (functions called without an
// object) and the metatable of collision-group values.
#include "Quivrance/Bindings/LuaValues.h"
#include "Quivrance/Core/LuaArgumentErrors.h"
#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaHandle.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Core/LuaNumbers.h"
#include "Quivrance/Resource/Physics/AbstractCollisionable.h"
#include "Quivrance/Resource/Physics/Collisional.h"
#include "Quivrance/Resource/Physics/InteractionsManager.h"
#include "Quivrance/Resource/Physics/Physical.h"

namespace qv::resource {

namespace interactionslua {

// Group values are pushed and checked under this one type name, so luaPushCollisionGroup,
// luaToCollisionGroup and the `__eq` metamethod all agree on which userdata is a group.
const char* groupTypeName() { return qv::core::luaTypeName<CollisionGroup>(); }

// Every binding below acts on the single manager returned here; none of them takes the manager as
// an argument.
InteractionsManager& manager() { return *InteractionsManager::getInstance(); }

// Clears whatever arguments are left and returns no values, so each binding that ends with it
// gives Lua nothing back.
int none(lua_State* L) {
    lua_settop(L, 0);
    return 0;
}

// Installed as `__eq`: two group values are equal when they wrap the same group pointer, even if
// they are distinct userdata. A left value that is no group gives a null pointer and so is never
// equal to anything.
int groupEquals(lua_State* L) {
    void* left = qv::core::luaToPointer(L, 1, groupTypeName());
    lua_pushboolean(L, left && left == qv::core::luaToPointer(L, 2, groupTypeName()));
    return 1;
}

// The group at index; any other value (nil, a group number, a misspelt
// variable) is an argument error: a mistyped group would declare nothing.
CollisionGroup& checkCollisionGroup(lua_State* L, int index) {
    CollisionGroup* group = luaToCollisionGroup(L, index);
    if (!group) qv::core::luaArgumentTypeError(L, index, groupTypeName());
    return *group;
}

// A number outside 0 to 15 names no group (nil); a value that is no number
// at all is an argument error rather than group 0.
int getCollisionGroup(lua_State* L) {
    // For example, 3 gives group 3, while 16 or -1 gives a null group, which is pushed as nil.
    const int index = qv::core::luaRequiredInteger<int>(L, 1);
    lua_settop(L, 0);
    luaPushCollisionGroup(L, manager().getCollisionGroup(index));
    return 1;
}

int setSelfCollision(lua_State* L) {
    // lua_toboolean reads a missing or nil second argument as false, so `setSelfCollision(g)`
    // turns self-collision off.
    manager().setSelfCollision(checkCollisionGroup(L, 1), lua_toboolean(L, 2));
    return none(L);
}

int declareCollision(lua_State* L) {
    // Argument 1 is checked in its own statement because C++ leaves the order of evaluating call
    // arguments open. This way a bad first group is always the one reported.
    CollisionGroup& a = checkCollisionGroup(L, 1);
    manager().declareCollision(a, checkCollisionGroup(L, 2));
    return none(L);
}

int removeCollision(lua_State* L) {
    CollisionGroup& a = checkCollisionGroup(L, 1);
    manager().removeCollision(a, checkCollisionGroup(L, 2));
    return none(L);
}

// No debug drawing exists; the flag is accepted and ignored.
int toggleDebugDraw(lua_State* L) {
    (void)lua_toboolean(L, 1);
    return none(L);
}

int setGravity(lua_State* L) {
    // The gravity is read and checked before the manager is touched, so a bad argument changes
    // nothing.
    const float g = qv::core::luaCheckedFloat(L, 1, qv::core::kPhysicsRate);
    manager().setGravity(g);
    return none(L);
}

int getGravity(lua_State* L) {
    lua_settop(L, 0);
    lua_pushnumber(L, manager().getGravity());
    return 1;
}

int setDeactivationTime(lua_State* L) {
    InteractionsManager::setDeactivationTime(qv::core::luaCheckedFloat(L, 1, qv::core::kNonNegativeNumber));
    return none(L);
}

int getDeactivationTime(lua_State* L) {
    lua_settop(L, 0);
    lua_pushnumber(L, InteractionsManager::getDeactivationTime());
    return 1;
}

// Returns four values: a boolean, the point, the normal and the object hit. A miss gives false
// followed by three nils.
int rayCollisionTest(lua_State* L) {
    const Ogre::Vector3 from = qv::bindings::luaToOgrePosition(L, 1);
    const Ogre::Vector3 to = qv::bindings::luaToOgrePosition(L, 2);
    // No group (nil, or left out) tests nothing and answers nothing.
    CollisionGroup* group = lua_isnoneornil(L, 3) ? nullptr : &checkCollisionGroup(L, 3);
    // All arguments are already copied into C++ values, so the stack can be emptied before the
    // results are pushed.
    lua_settop(L, 0);
    if (!group) return 0;
    const InteractionsManager::RayHit hit = manager().rayCollisionTest(from, to, *group);
    lua_pushboolean(L, hit.hit);
    if (!hit.hit) {
        lua_pushnil(L);
        lua_pushnil(L);
        lua_pushnil(L);
        return 4;
    }
    qv::bindings::luaPushValue(L, hit.point);
    qv::bindings::luaPushValue(L, hit.normal);
    luaPushCollisionable(L, hit.object);
    return 4;
}

// Argument 2 counts only when it is a userdata with a metatable, which must
// then be that of a collision object, physical object or decor handle.
AbstractCollisionable* collisionableArgument(lua_State* L) {
    // lua_getmetatable pushes the metatable only when there is one, and the pop removes it again.
    // Anything else in argument 2, nil included, makes the register and unregister calls silently
    // do nothing.
    if (lua_type(L, 2) != LUA_TUSERDATA || !lua_getmetatable(L, 2)) return nullptr;
    lua_pop(L, 1);
    AbstractCollisionable* object = luaToCollisionable(L, 2);
    if (!object) qv::core::luaArgumentTypeError(L, 2, "AbstractCollisionable");
    return object;
}

lua_State* threadArgument(lua_State* L) {
    // lua_tothread gives null for any value that is not a coroutine, which becomes an argument
    // error on argument 1.
    lua_State* thread = lua_tothread(L, 1);
    if (!thread) qv::core::luaArgumentTypeError(L, 1, "thread");
    return thread;
}

int registerCollisionThread(lua_State* L) {
    lua_State* thread = threadArgument(L);
    // The thread is checked before the object, so a call with both arguments wrong reports
    // argument 1.
    if (AbstractCollisionable* object = collisionableArgument(L)) manager().registerCollisionThread(thread, *object);
    return none(L);
}

int unregisterCollisionThread(lua_State* L) {
    lua_State* thread = threadArgument(L);
    if (AbstractCollisionable* object = collisionableArgument(L))
        manager().unregisterCollisionThread(thread, *object);
    return none(L);
}

int instantiateCollisionalFromTemplate(lua_State* L) {
    // The strings are held in std::string so they outlive the lua_settop below, which drops the
    // Lua values they came from.
    const std::string identifier = qv::core::luaToString(L, 1);
    const std::string structName = qv::core::luaToString(L, 2);
    const std::string fieldName = qv::core::luaToString(L, 3);
    lua_settop(L, 0);
    qv::core::luaPushHandle(InteractionsManager::instantiateCollisionalFromTemplate(identifier, structName, fieldName),
                            L);
    return 1;
}

int instantiatePhysicalFromTemplate(lua_State* L) {
    const std::string identifier = qv::core::luaToString(L, 1);
    lua_settop(L, 0);
    qv::core::luaPushHandle(InteractionsManager::instantiatePhysicalFromTemplate(identifier), L);
    return 1;
}

}  // namespace interactionslua

using interactionslua::groupTypeName;

void luaPushCollisionGroup(lua_State* L, CollisionGroup* group) {
    qv::core::luaPushPointer(L, group, groupTypeName());
}

CollisionGroup* luaToCollisionGroup(lua_State* L, int index) {
    return static_cast<CollisionGroup*>(qv::core::luaToPointer(L, index, groupTypeName()));
}

// The group metatable is made first and left on top of the stack. Pushing `__eq` makes it index
// -2, and the pop removes it before the class table is built.
void InteractionsManager::registerLuaClass() {
    lua_State* L = qv::core::LuaManager::getInstance()->getMainState();
    qv::core::createLuaClassMetatables(L, groupTypeName(), nullptr, nullptr, "void", nullptr, nullptr);
    lua_pushcfunction(L, &interactionslua::groupEquals);
    lua_setfield(L, -2, "__eq");
    lua_pop(L, 1);

    // Each function is published on the class table under its Lua name; they are called without an
    // object.
    qv::core::LuaClassRegistrar r(L, qv::core::luaTypeName<InteractionsManager>(), "InteractionsManager");
    r.method<&interactionslua::getCollisionGroup>("getCollisionGroup");
    r.method<&interactionslua::setSelfCollision>("setSelfCollision");
    r.method<&interactionslua::declareCollision>("declareCollision");
    r.method<&interactionslua::removeCollision>("removeCollision");
    r.method<&interactionslua::toggleDebugDraw>("toggleDebugDraw");
    r.method<&interactionslua::setGravity>("setGravity");
    r.method<&interactionslua::getGravity>("getGravity");
    r.method<&interactionslua::setDeactivationTime>("setDeactivationTime");
    r.method<&interactionslua::getDeactivationTime>("getDeactivationTime");
    r.method<&interactionslua::rayCollisionTest>("rayCollisionTest");
    r.method<&interactionslua::registerCollisionThread>("registerCollisionThread");
    r.method<&interactionslua::unregisterCollisionThread>("unregisterCollisionThread");
    r.method<&interactionslua::instantiateCollisionalFromTemplate>("instantiateCollisionalFromTemplate");
    r.method<&interactionslua::instantiatePhysicalFromTemplate>("instantiatePhysicalFromTemplate");
    r.publish();
}

}  // namespace qv::resource
