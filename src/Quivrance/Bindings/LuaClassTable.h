#pragma once
// Small helpers shared by the OGRE bindings: class tables kept in the registry
// under a type name, and the conversion of C++ exceptions into Lua errors.

#include "Quivrance/Core/Lua.h"
#include "Quivrance/Core/LuaBinding.h"

#include <exception>
#include <string>

namespace qv::bindings {

// Creates (or fetches) the class table registered under `typeName`, sets its
// "__index" to itself and its "__typename", links it to the base class table
// (created empty when the base is not registered yet) and leaves it on the stack.
void luaNewClassTable(lua_State* L, const char* typeName, const char* baseTypeName = nullptr);

// Stores a function under `name` in the table on top of the stack.
void luaSetFunction(lua_State* L, const char* name, lua_CFunction fn);

// Runs a binding and turns any C++ exception (OGRE's among them) into a Lua
// error carrying its text, so a script sees a message instead of an abort.
// Lua's own errors pass through untouched: they are not std::exceptions.
inline int luaGuardCall(lua_State* L, lua_CFunction f) {
    std::string message;
    try {
        return f(L);
    } catch (const std::exception& e) {
        // Kept for call sites that must rethrow it (OGRE's I/O errors).
        qv::core::storeLastBindingException(std::current_exception());
        message = e.what();
    }
    lua_pushstring(L, message.c_str());
    return lua_error(L);
}
template <lua_CFunction F> int luaGuarded(lua_State* L) { return luaGuardCall(L, F); }

// Defines a binding `name` whose body runs under luaGuardCall.
#define QV_LUA_BINDING(name)                                                      \
    int name##_body(lua_State* L);                                                \
    int name(lua_State* L) { return ::qv::bindings::luaGuardCall(L, &name##_body); } \
    int name##_body(lua_State* L)

}  // namespace qv::bindings
