#pragma once
// OGRE value types in Lua: every value is a userdata of its own (a copy), whose
// metatable is the class table registered under the OGRE type name. The value
// is stored inside the userdata, so Lua's collector frees it whether or not the
// class tables were registered.

#include "Quivrance/Bindings/LuaValueTypes.h"
#include "Quivrance/Core/Lua.h"
#include "Quivrance/Core/LuaMethod.h"
#include "Quivrance/Core/LuaNumbers.h"
#include "Quivrance/Core/LuaTypeName.h"
#include "Quivrance/Core/LuaUserdata.h"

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
    core::luaNewTaggedValue<T>(L, core::luaTypeName<T>(), value);
    lua_getfield(L, LUA_REGISTRYINDEX, core::luaTypeName<T>());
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

// The value at `index` when it is a value of type T (made by luaPushValue
// for T, whatever metatable a script gave it since); null otherwise.
template <class T> T* luaToValueOrNull(lua_State* L, int index) {
    return core::luaToTaggedValue<T>(L, index, core::luaTypeName<T>());
}
template <class T> bool luaIsValue(lua_State* L, int index) { return luaToValueOrNull<T>(L, index) != nullptr; }

// The value at `index`, used in place: a method that changes it changes the
// script's value. A wrong or missing argument is a Lua error naming the type.
template <class T> T& luaToValue(lua_State* L, int index) {
    T* value = luaToValueOrNull<T>(L, index);
    if (!value) qv::core::luaArgumentTypeError(L, index, core::luaTypeName<T>());
    return *value;
}

// Values on their way into the engine or OGRE (positions, scales, axes,
// angles, orientations, distances) must be finite in OGRE's single
// precision: OGRE asserts on NaN and derives NaN from infinities, and a
// double such as 1e39 becomes an infinite float. These readers raise a Lua
// argument error instead, naming the argument; an orientation must also be
// one OGRE can normalise (not zero).
Ogre::Vector3 luaToOgreVector3(lua_State* L, int index);
Ogre::Quaternion luaToOgreQuaternion(lua_State* L, int index);
Ogre::Radian luaToOgreRadian(lua_State* L, int index);
// A number read as lua_tonumber reads it (nil and non-numbers give 0).
Ogre::Real luaToFiniteReal(lua_State* L, int index);
// Three such numbers from index on, as one vector.
Ogre::Vector3 luaToFiniteReals3(lua_State* L, int index);
// The same readers for a use that holds less than every finite number: a
// number outside the range is the range's argument error.
Ogre::Vector3 luaToOgreVector3(lua_State* L, int index, const qv::core::LuaNumberRange& range);
Ogre::Vector3 luaToFiniteReals3(lua_State* L, int index, const qv::core::LuaNumberRange& range);
// A position (a Vector3, or three numbers) within kMaxCoordinate
// (NodePlacement.h), for places no node check covers.
Ogre::Vector3 luaToOgrePosition(lua_State* L, int index);
Ogre::Vector3 luaToPosition3(lua_State* L, int index);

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
