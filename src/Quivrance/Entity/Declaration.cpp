/*
 * Holds a declaration's table and its cached shared-defaults table as registry references. The
 * defaults table is built on first request and rebuilt when a recheck finds it no longer matches.
 */
#include "Quivrance/Entity/Declaration.h"

#include "Quivrance/Entity/StructInstances.h"

namespace qv {
namespace entity {

Declaration::Declaration(lua_State* L, const std::string& identifier)
    : m_state(L), m_reference(luaL_ref(L, LUA_REGISTRYINDEX)), m_identifier(identifier)
{
}

Declaration::~Declaration()
{
    // The shared defaults may never have been made, so the sentinel reference values are skipped.
    for (int reference : {m_sharedDefaults, m_reference})
        if (reference != LUA_NOREF && reference != LUA_REFNIL)
            luaL_unref(m_state, LUA_REGISTRYINDEX, reference);
}

void Declaration::pushTable(lua_State* L) const { lua_rawgeti(L, LUA_REGISTRYINDEX, m_reference); }

void Declaration::pushSharedDefaults(lua_State* L, bool recheck)
{
    if (m_sharedDefaults != LUA_NOREF && recheck) {
        pushTable(L);
        lua_rawgeti(L, LUA_REGISTRYINDEX, m_sharedDefaults);
        const bool stand = sharedDefaultsStand(L, -2, -1);
        lua_pop(L, 2);
        if (!stand) {
            luaL_unref(L, LUA_REGISTRYINDEX, m_sharedDefaults);
            m_sharedDefaults = LUA_NOREF;
        }
    }
    if (m_sharedDefaults == LUA_NOREF) {
        pushTable(L);
        makeSharedDefaults(L, -1, m_identifier);
        // Drops the declaration table, leaving the new defaults on top for luaL_ref to pop.
        lua_remove(L, -2);
        m_sharedDefaults = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_sharedDefaults);
}

} // namespace entity
} // namespace qv
