#pragma once

#include <string>

#include "Quivrance/Core/Lua.h"
#include "Quivrance/Core/LuaTypeName.h"
#include "Quivrance/Core/ReferenceCounted.h"

namespace qv {
namespace entity {

// A Lua function kept by the archive under an identifier (a chunk that
// returns it), held in the registry for as long as the object lives.
class ScriptFunction : public core::ReferenceCounted<ScriptFunction> {
public:
    // Takes the value on top of the stack into a registry reference (pops it).
    explicit ScriptFunction(lua_State* L);
    ~ScriptFunction() override;

    void pushFunction(lua_State* L) const;

    static void registerLuaClass(lua_State* L);

private:
    lua_State* m_state;
    int m_reference;
};

// Links the identifier's script function and pushes its handle.
void pushScriptFunction(lua_State* L, const std::string& identifier);
// When the value at index is a script-function handle, pushes its function
// and returns true; otherwise pushes nothing.
bool pushScriptFunctionBody(lua_State* L, int index);

} // namespace entity
} // namespace qv

QV_LUA_TYPENAME(qv::entity::ScriptFunction, "class qv::entity::ScriptFunction")
