#pragma once
#include "Quivrance/Core/Lua.h"

// The debug library's functions take an optional thread as their first
// argument; when it is given, every other argument moves one slot up.
namespace qv::core {

struct LuaThreadArgument {
    lua_State* thread;
    int shift;  // 1 when the thread was given, else 0
};

inline LuaThreadArgument readThreadArgument(lua_State* L) {
    if (lua_type(L, 1) == LUA_TTHREAD) return {lua_tothread(L, 1), 1};
    return {L, 0};
}

}  // namespace qv::core
