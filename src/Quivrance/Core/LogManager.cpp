/*
 * Publishes LogManager.log to scripts: luaLog rejects an unknown channel with a Lua argument
 * error, formats the remaining arguments with luaStackToString, discards the text and clears the
 * stack. registerLuaClass publishes the function on the main Lua state's globals.
 */
#include "Quivrance/Core/LogManager.h"

#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaManager.h"

namespace qv::core {

const char* const LogManager::channels[] = {"InfoChannel",   "WarningChannel",        "ErrorChannel",
                                            "ScriptChannel", "SpecialWarningChannel", "PerformanceChannel",
                                            nullptr};

int LogManager::luaLog(lua_State* L) {
    luaL_checkoption(L, 1, nullptr, channels);
    lua_remove(L, 1);
    // Formatted as a log line would be, then dropped: logging writes nothing.
    const std::string discarded = luaStackToString(L);
    (void)discarded;
    lua_settop(L, 0);
    return 0;
}

void LogManager::registerLuaClass() {
    LuaClassRegistrar registrar(Manager<LuaManager>::getInstance()->getMainState(),
                                luaTypeName<LogManager>(), "LogManager");
    registrar.method<&LogManager::luaLog>("log");
    registrar.publish();
}

}  // namespace qv::core
