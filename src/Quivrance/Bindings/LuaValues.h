#pragma once
// OGRE value types in Lua: every value is a userdata of its own (a copy), whose
// metatable is the class table registered under the OGRE type name. The value
// is stored inside the userdata, so Lua's collector frees it whether or not the
// class tables were registered.

#include "Quivrance/Bindings/LuaValueTypes.h"

#include "Quivrance/Core/Lua.h"
#include "Quivrance/Core/LuaUserdata.h"

#include <new>

namespace qv::bindings {

template <class T> struct LuaValueTraits;
template <> struct LuaValueTraits<LuaVector3> {
    static constexpr const char* typeName = "class Ogre::Vector3";
    static constexpr const char* shortName = "Vector3";
};
template <> struct LuaValueTraits<LuaQuaternion> {
    static constexpr const char* typeName = "class Ogre::Quaternion";
    static constexpr const char* shortName = "Quaternion";
};
template <> struct LuaValueTraits<LuaAxisAlignedBox> {
    static constexpr const char* typeName = "class Ogre::AxisAlignedBox";
    static constexpr const char* shortName = "AxisAlignedBox";
};
template <> struct LuaValueTraits<Ogre::ColourValue> {
    static constexpr const char* typeName = "class Ogre::ColourValue";
    static constexpr const char* shortName = "ColourValue";
};
template <> struct LuaValueTraits<LuaRadian> {
    static constexpr const char* typeName = "class Ogre::Radian";
    static constexpr const char* shortName = "Radian";
};
template <> struct LuaValueTraits<LuaDegree> {
    static constexpr const char* typeName = "class Ogre::Degree";
    static constexpr const char* shortName = "Degree";
};
template <> struct LuaValueTraits<LuaMatrix3> {
    static constexpr const char* typeName = "class Ogre::Matrix3";
    static constexpr const char* shortName = "Matrix3";
};

// Pushes a fresh copy of the value.
template <class T> void luaPushValue(lua_State* L, const T& value) {
    core::luaNewTaggedValue<T>(L, LuaValueTraits<T>::typeName, value);
    lua_getfield(L, LUA_REGISTRYINDEX, LuaValueTraits<T>::typeName);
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
    return core::luaToTaggedValue<T>(L, index, LuaValueTraits<T>::typeName);
}
template <class T> bool luaIsValue(lua_State* L, int index) { return luaToValueOrNull<T>(L, index) != nullptr; }

// The value at `index`, used in place: a method that changes it changes the
// script's value. A wrong or missing argument is a Lua error naming the type.
template <class T> T& luaToValue(lua_State* L, int index) {
    T* value = luaToValueOrNull<T>(L, index);
    if (!value) {
        const char* got = luaL_typename(L, index);
        luaL_error(L, "bad argument #%d (%s expected, got %s)", index, LuaValueTraits<T>::shortName, got);
    }
    return *value;
}

// Values on their way into the engine or OGRE (positions, scales, axes,
// angles, orientations, distances) must be finite in OGRE's single
// precision: OGRE asserts on NaN and derives NaN from infinities, and a
// double such as 1e39 becomes an infinite float. These readers raise a Lua
// argument error instead, naming the argument.
Ogre::Vector3 luaToOgreVector3(lua_State* L, int index);
Ogre::Quaternion luaToOgreQuaternion(lua_State* L, int index);
Ogre::Radian luaToOgreRadian(lua_State* L, int index);
// A number read as lua_tonumber reads it (nil and non-numbers give 0).
Ogre::Real luaToFiniteReal(lua_State* L, int index);
// Three such numbers from index on, as one vector.
Ogre::Vector3 luaToFiniteReals3(lua_State* L, int index);

// Registers the seven value classes (class tables, globals, constants).
void registerOgreValueClasses(lua_State* L);

}  // namespace qv::bindings
