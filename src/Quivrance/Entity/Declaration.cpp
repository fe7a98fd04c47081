#include "Quivrance/Entity/Declaration.h"

namespace qv {
namespace entity {

Declaration::Declaration(lua_State* L, const std::string& identifier)
    : m_state(L), m_reference(luaL_ref(L, LUA_REGISTRYINDEX)), m_identifier(identifier)
{
}

Declaration::~Declaration()
{
    if (m_reference != LUA_NOREF && m_reference != LUA_REFNIL)
        luaL_unref(m_state, LUA_REGISTRYINDEX, m_reference);
}

void Declaration::pushTable(lua_State* L) const { lua_rawgeti(L, LUA_REGISTRYINDEX, m_reference); }

} // namespace entity
} // namespace qv
