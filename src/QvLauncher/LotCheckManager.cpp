/*
 * Lua bindings for console certification calls that do nothing here: each reads its arguments,
 * pops at most as many as it expects and returns no results to Lua, and registerLuaClass publishes
 * both under LotCheckManager on the main Lua state.
 */
#include "LotCheckManager.h"

#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaManager.h"

namespace qv {

int LotCheckManager::luaSetNumberOfPlayers(lua_State* L) {
    (void)lua_tointeger(L, 1);
    (void)lua_toboolean(L, 2);
    // Pops two values, or fewer when fewer were passed: a call with one argument pops one, an
    // empty call pops none.
    lua_pop(L, lua_gettop(L) < 2 ? lua_gettop(L) : 2);
    return 0;
}

int LotCheckManager::luaEnableWiiboardLotcheck(lua_State* L) {
    (void)lua_toboolean(L, 1);
    if (lua_gettop(L) > 0) lua_pop(L, 1);
    return 0;
}

void LotCheckManager::registerLuaClass() {
    lua_State* L = core::Manager<core::LuaManager>::getInstance()->getMainState();
    core::LuaClassRegistrar registrar(L, core::luaTypeName<LotCheckManager>(), "LotCheckManager");
    registrar.method<&LotCheckManager::luaSetNumberOfPlayers>("setNumberOfPlayers")
        .method<&LotCheckManager::luaEnableWiiboardLotcheck>("enableWiiboardLotcheck");
    registrar.publish();
}

}  // namespace qv
