/*
 * Builds class metatables kept in the registry by type name, each indexing itself and naming its
 * type, and adds C functions to them.
 */
#include "Quivrance/Bindings/LuaClassTable.h"

namespace qv::bindings {

void luaNewClassTable(lua_State* L, const char* typeName, const char* baseTypeName) {
    luaL_newmetatable(L, typeName);
    lua_pushvalue(L, -1);
    lua_setfield(L, -2, "__index");
    lua_pushstring(L, typeName);
    lua_setfield(L, -2, "__typename");
    if (baseTypeName && *baseTypeName) {
        // Fetches the registered base table, or registers an empty one.
        luaL_newmetatable(L, baseTypeName);
        lua_setmetatable(L, -2);
    }
}

void luaSetFunction(lua_State* L, const char* name, lua_CFunction fn) {
    lua_pushcfunction(L, fn);
    lua_setfield(L, -2, name);
}

}  // namespace qv::bindings
