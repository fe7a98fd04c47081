#pragma once
// OGRE value types in Lua: every value is a userdata of its own (a copy), whose
// metatable is the class table registered under the OGRE type name. The value
// is stored inside the userdata, so Lua's collector frees it whether or not the
// class tables were registered.

#include "Quivrance/Bindings/LuaValueTypes.h"

#include "Quivrance/Core/Lua.h"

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
    void* storage = lua_newuserdata(L, sizeof(T));
    new (storage) T(value);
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

// True when the value at `index` is a value of type T: a userdata carrying T's
// class table, or, when that class was never registered, any userdata without
// metatable (the engine still pushes values then).
template <class T> bool luaIsValue(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TUSERDATA) return false;
    if (lua_objlen(L, index) != sizeof(T)) return false;
    lua_getfield(L, LUA_REGISTRYINDEX, LuaValueTraits<T>::typeName);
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
        luaL_error(L, "bad argument #%d (%s expected, got %s)", index, LuaValueTraits<T>::shortName, got);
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
