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

}  // namespace qvtest
