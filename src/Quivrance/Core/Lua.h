#pragma once
// Lua 5.1 built as C++ (liblua5.1-c++): lua_error unwinds C++ frames, so
// handles held by a binding are released when a script error leaves it.
#include <lua.hpp>

namespace qv::core {

// Pushes the registry's table under key, read raw, creating it (empty) when
// it is not there; weakKeys makes a new one weak in its keys (what it says
// of an object goes with the object).
inline void pushRegistryTable(lua_State* L, const char* key, bool weakKeys = false) {
    lua_pushstring(L, key);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1)) return;
    lua_pop(L, 1);
    lua_newtable(L);
    if (weakKeys) {
        lua_newtable(L);
        lua_pushliteral(L, "k");
        lua_setfield(L, -2, "__mode");
        lua_setmetatable(L, -2);
    }
    lua_pushstring(L, key);
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

inline void pushWeakKeyedRegistryTable(lua_State* L, const char* key) { pushRegistryTable(L, key, true); }

}  // namespace qv::core
