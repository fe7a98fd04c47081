#include "Quivrance/Entity/ScriptFunction.h"

#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaHandle.h"
#include "Quivrance/Entity/ScriptManager.h"

namespace qv {
namespace entity {

ScriptFunction::ScriptFunction(lua_State* L) : m_state(L), m_reference(luaL_ref(L, LUA_REGISTRYINDEX)) {}

ScriptFunction::~ScriptFunction()
{
    if (m_state && m_reference != LUA_NOREF && m_reference != LUA_REFNIL)
        luaL_unref(m_state, LUA_REGISTRYINDEX, m_reference);
}

void ScriptFunction::pushFunction(lua_State* L) const { lua_rawgeti(L, LUA_REGISTRYINDEX, m_reference); }

void pushScriptFunction(lua_State* L, const std::string& identifier)
{
    core::luaPushHandle(ScriptManager::getInstance()->link(identifier), L);
}

bool pushScriptFunctionBody(lua_State* L, int index)
{
    core::Handle<ScriptFunction> function = core::luaToHandle<ScriptFunction>(L, index);
    if (!function)
        return false;
    function->pushFunction(L);
    return true;
}

namespace {

// Handle at 1, arguments after it: calls the function in protected mode and
// returns all its results; a failure becomes "error in ScriptFunction <msg>".
int luaCall(lua_State* L)
{
    core::Handle<ScriptFunction> function = core::luaCheckHandle<ScriptFunction>(L, 1);
    lua_remove(L, 1);
    int arguments = lua_gettop(L);
    function->pushFunction(L);
    function.release();
    lua_insert(L, 1);
    if (lua_pcall(L, arguments, LUA_MULTRET, 0) != 0) {
        std::string message = core::luaToString(L, -1);
        // No position prefix: the message is the script's own.
        lua_pushfstring(L, "error in ScriptFunction %s", message.c_str());
        return lua_error(L);
    }
    return lua_gettop(L);
}

} // namespace

void ScriptFunction::registerLuaClass(lua_State* L)
{
    core::LuaClassRegistrar registrar = core::LuaClassRegistrar::forHandleClass<ScriptFunction>(L, "ScriptFunction");
    registrar.rawMethod("call", &luaCall);
    registrar.rawMethod("__call", &luaCall);
    // A handle is called directly: its own metatable needs "__call" too.
    luaL_newmetatable(L, core::luaTypeName<core::Handle<ScriptFunction>>());
    lua_pushliteral(L, "__call");
    lua_pushcfunction(L, &luaCall);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    registrar.publish();
}

} // namespace entity
} // namespace qv
