#pragma once
// Shared by the test environments that drive scripts through a Lua state.

#include <string>

#include "Quivrance/Core/LuaBinding.h"

namespace qvtest {

// Runs the chunk on L and gives its first result through Lua's tostring
// ("" when it returns nothing), or "error: " and Lua's message. The stack is
// left as it was.
inline std::string luaChunkResult(lua_State* L, const std::string& chunk) {
    const int top = lua_gettop(L);
    std::string result;
    if (qv::core::runChunk("test", chunk, L)) {
        result = "error: " + qv::core::luaToString(L, -1);
    } else if (lua_gettop(L) > top) {
        qv::core::luaCallToString(L, top + 1);
        result = qv::core::luaToString(L, -1);
    }
    lua_settop(L, top);
    return result;
}

// Lua's message when the chunk fails to load or run, else "". The stack is
// left as it was.
inline std::string luaChunkError(lua_State* L, const std::string& chunk) {
    const int top = lua_gettop(L);
    std::string error;
    if (qv::core::runChunk("test", chunk, L)) error = qv::core::luaToString(L, -1);
    lua_settop(L, top);
    return error;
}

// The chunk's first result as text without calling tostring: booleans read
// "true"/"false", other values as luaToString gives them ("" when it returns
// nothing), or "error: " and Lua's message. The stack is left as it was.
inline std::string luaChunkValue(lua_State* L, const std::string& chunk) {
    const int top = lua_gettop(L);
    std::string result;
    if (qv::core::runChunk("test", chunk, L))
        result = "error: " + qv::core::luaToString(L, -1);
    else if (lua_gettop(L) > top)
        result = lua_isboolean(L, top + 1) ? (lua_toboolean(L, top + 1) ? "true" : "false")
                                             : qv::core::luaToString(L, top + 1);
    lua_settop(L, top);
    return result;
}

}  // namespace qvtest
