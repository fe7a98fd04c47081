#pragma once
#include "Quivrance/Core/Lua.h"
#include "Quivrance/Core/LuaTypeName.h"

namespace qv::core {

// The scripts' log. The game writes no log: LogManager.log checks its channel,
// formats its values and drops the text, so every call site stays in place.
class LogManager {
public:
    // The channel names accepted by LogManager.log (null-terminated).
    static const char* const channels[];

    // The class table `LogManager` with its one function, `log`, published in
    // the current layer of globals of the main Lua state.
    static void registerLuaClass();

    // Lua: LogManager.log(channel, ...) -> nothing.
    static int luaLog(lua_State* L);
};

}  // namespace qv::core

QV_LUA_TYPENAME(qv::core::LogManager, "class qv::core::LogManager")
