#pragma once
// OGRE value types in Lua: every value is a userdata of its own (a copy), whose
// metatable is the class table registered under the OGRE type name. The value
// is stored inside the userdata, so Lua's collector frees it whether or not the
// class tables were registered.

#include "Quivrance/Bindings/LuaValueTypes.h"
#include "Quivrance/Core/Lua.h"
#include "Quivrance/Core/LuaMethod.h"
#include "Quivrance/Core/LuaTypeName.h"

#include <new>

// The value classes: the names of their class tables ("class Ogre::Vector3"
// is published as the global "Vector3").
QV_LUA_TYPENAME(qv::bindings::LuaVector3, "class Ogre::Vector3")
QV_LUA_TYPENAME(qv::bindings::LuaQuaternion, "class Ogre::Quaternion")
QV_LUA_TYPENAME(qv::bindings::LuaAxisAlignedBox, "class Ogre::AxisAlignedBox")
QV_LUA_TYPENAME(Ogre::ColourValue, "class Ogre::ColourValue")
QV_LUA_TYPENAME(qv::bindings::LuaRadian, "class Ogre::Radian")
QV_LUA_TYPENAME(qv::bindings::LuaDegree, "class Ogre::Degree")
QV_LUA_TYPENAME(qv::bindings::LuaMatrix3, "class Ogre::Matrix3")

namespace qv::bindings {

// Pushes a fresh copy of the value.
template <class T> void luaPushValue(lua_State* L, const T& value) {
    void* storage = lua_newuserdata(L, sizeof(T));
    new (storage) T(value);
    lua_getfield(L, LUA_REGISTRYINDEX, qv::core::luaTypeName<T>());
    if (lua_istable(L, -1))
        lua_setmetatable(L, -2);
    else
        lua_pop(L, 1);
}

inline void luaPushValue(lua_State* L, const Ogre::Vector3& v) { luaPushValue(L, LuaVector3(v)); }
inline void luaPushValue(lua_State* L, const Ogre::Quaternion& q) { luaPushValue(L, LuaQuaternion(q)); }
inline void luaPushValue(lua_State* L, const Ogre::AxisAlignedBox& b) { luaPushValue(L, LuaAxisAlignedBox(b)); }
inline void luaPushValue(lua_State* L, const Ogre::Radian& r) { luaPushValue(L, LuaRadian{r.valueRadians()}); }
inline void luaPushValue(lua_State* L, const Ogre::Matrix3& m) { luaPushValue(L, LuaMatrix3(m)); }

// True when the value at `index` is a value of type T: a userdata carrying T's
// class table, or, when that class was never registered, any userdata without
// metatable (the engine still pushes values then).
template <class T> bool luaIsValue(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TUSERDATA) return false;
    if (lua_objlen(L, index) != sizeof(T)) return false;
    lua_getfield(L, LUA_REGISTRYINDEX, qv::core::luaTypeName<T>());
    bool registered = lua_istable(L, -1);
    bool ok;
    if (lua_getmetatable(L, index)) {
        ok = registered && lua_rawequal(L, -1, -2);
        lua_pop(L, 2);
    } else {
        ok = !registered;
        lua_pop(L, 1);
    }
    return ok;
}

// The value at `index`, used in place: a method that changes it changes the
// script's value. A wrong or missing argument is a Lua error naming the type.
template <class T> T& luaToValue(lua_State* L, int index) {
    if (!luaIsValue<T>(L, index)) {
        const char* got = luaL_typename(L, index);
        luaL_error(L, "bad argument #%d (%s expected, got %s)", index, qv::core::luaShortTypeName<T>(), got);
    }
    return *static_cast<T*>(lua_touserdata(L, index));
}

inline Ogre::Vector3 luaToOgreVector3(lua_State* L, int index) { return luaToValue<LuaVector3>(L, index).toOgre(); }
inline Ogre::Quaternion luaToOgreQuaternion(lua_State* L, int index) {
    return luaToValue<LuaQuaternion>(L, index).toOgre();
}
inline Ogre::Radian luaToOgreRadian(lua_State* L, int index) {
    return Ogre::Radian(Ogre::Real(luaToValue<LuaRadian>(L, index).value));
}

// Registers the seven value classes (class tables, globals, constants).
void registerOgreValueClasses(lua_State* L);

}  // namespace qv::bindings

namespace qv::core {

// OGRE's values as arguments and results of bound members: copies, in the
// value classes above.
template <>
struct LuaArg<Ogre::Vector3> {
    static Ogre::Vector3 get(lua_State* L, int index) { return qv::bindings::luaToOgreVector3(L, index); }
};
template <>
struct LuaArg<Ogre::Quaternion> {
    static Ogre::Quaternion get(lua_State* L, int index) { return qv::bindings::luaToOgreQuaternion(L, index); }
};
template <>
struct LuaArg<Ogre::Radian> {
    static Ogre::Radian get(lua_State* L, int index) { return qv::bindings::luaToOgreRadian(L, index); }
};
template <>
struct LuaArg<Ogre::ColourValue> {
    static Ogre::ColourValue get(lua_State* L, int index) {
        return qv::bindings::luaToValue<Ogre::ColourValue>(L, index);
    }
};
template <>
struct LuaArg<Ogre::AxisAlignedBox> {
    static Ogre::AxisAlignedBox get(lua_State* L, int index) {
        return qv::bindings::luaToValue<qv::bindings::LuaAxisAlignedBox>(L, index).toOgre();
    }
};
template <class T>
struct LuaResult<T, std::enable_if_t<std::is_same_v<T, Ogre::Vector3> || std::is_same_v<T, Ogre::Quaternion> ||
                                     std::is_same_v<T, Ogre::Radian> || std::is_same_v<T, Ogre::ColourValue> ||
                                     std::is_same_v<T, Ogre::AxisAlignedBox> || std::is_same_v<T, Ogre::Matrix3>>> {
    static void push(lua_State* L, const T& value) { qv::bindings::luaPushValue(L, value); }
};

}  // namespace qv::core
