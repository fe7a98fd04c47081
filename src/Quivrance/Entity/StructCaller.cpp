/*
 * Identifies each value a StructTraverser walk meets as an array or a struct by comparing its
 * metatable with registry metatables, then calls the struct's named script-function field on
 * entering it or, in "after" mode, on leaving it. Each check reads the visited value on top of the
 * stack and puts the stack back as it found it.
 */
#include "Quivrance/Entity/StructCaller.h"


#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Entity/LuaNames.h"
#include "Quivrance/Entity/ScriptFunction.h"

namespace qv {
namespace entity {

StructCaller::StructCaller(lua_State* state, const std::string& functionName, bool callAfterFields)
    : StructTraverser(state), m_functionName(functionName), m_after(callAfterFields)
{
}

bool StructCaller::hasRegistryMetatable(const char* name)
{
    // When the value has no metatable, lua_getmetatable pushes nothing, so only the found case
    // pops two.
    if (!lua_getmetatable(L, -1))
        return false;
    luaL_getmetatable(L, name);
    bool same = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    return same;
}

bool StructCaller::enterArray(const std::string&, void*) { return hasRegistryMetatable(kArrayTypeName); }

bool StructCaller::enterStruct(const std::string& path, void*)
{
    if (!hasRegistryMetatable(structHandleTypeName()) && !hasRegistryMetatable(structTypeName()))
        return false;
    if (!m_after)
        call(path);
    return true;
}

void StructCaller::leaveStruct(const std::string& path, void*)
{
    if (m_after)
        call(path);
}

void StructCaller::walkRefused(const std::string&, const std::string&) {}

void StructCaller::call(const std::string& path)
{
    int top = lua_gettop(L);
    lua_getfield(L, top, m_functionName.c_str());
    // Only script-function handles are called; any other value is ignored.
    if (!lua_isnil(L, -1) && pushScriptFunctionBody(L, -1)) {
        lua_pushvalue(L, top);
        // The visited struct is the only argument; settop then drops the function or its error.
        if (lua_pcall(L, 1, 0, 0) != 0)
            core::reportScriptErrorOnTop(L, m_functionName + " of struct " + path);
    }
    lua_settop(L, top);
}

} // namespace entity
} // namespace qv
