#pragma once
#include "Quivrance/Core/Lua.h"
#include "Quivrance/Core/LuaTypeName.h"

namespace qv {

// Console certification switches that this platform does not have: the Lua
// class `LotCheckManager` accepts the calls and changes nothing.
class LotCheckManager {
public:
    // The class table `LotCheckManager` in the current globals layer.
    static void registerLuaClass();

    // Lua: setNumberOfPlayers(count, flag) -> nothing.
    static int luaSetNumberOfPlayers(lua_State* L);
    // Lua: enableWiiboardLotcheck(flag) -> nothing.
    static int luaEnableWiiboardLotcheck(lua_State* L);
};

}  // namespace qv

QV_LUA_TYPENAME(qv::LotCheckManager, "class qv::LotCheckManager")
