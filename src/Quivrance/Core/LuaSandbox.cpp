#include "Quivrance/Core/LuaSandbox.h"
#include "Quivrance/Core/LuaPatterns.h"
#include "Quivrance/Core/LuaTextChunks.h"
#include "Quivrance/Core/LuaThreadArgument.h"

#include <iostream>

namespace qv::core {

namespace {

// Functions that would let a script start processes or leave temporary files
// behind are replaced: they warn on the error stream and fail.
int disabledFunction(lua_State* L, const char* name) {
    std::cerr << "Warning: " << name << " is disabled in this engine" << std::endl;
    lua_pushnil(L);
    lua_pushfstring(L, "%s is disabled", name);
    return 2;
}
int disabledExecute(lua_State* L) { return disabledFunction(L, "os.execute"); }
int disabledTmpname(lua_State* L) { return disabledFunction(L, "os.tmpname"); }
int disabledTmpfile(lua_State* L) { return disabledFunction(L, "io.tmpfile"); }
int disabledPopen(lua_State* L) { return disabledFunction(L, "io.popen"); }

void replaceLibraryFunction(lua_State* L, const char* library, const char* name, lua_CFunction function) {
    lua_getglobal(L, library);
    if (lua_istable(L, -1)) {
        lua_pushcfunction(L, function);
        lua_setfield(L, -2, name);
    }
    lua_pop(L, 1);
}

// A shared library would bring back everything stubbed here, so require
// keeps only its preload and Lua-file searchers, and loadlib goes.
void removeNativeLoaders(lua_State* L) {
    lua_getglobal(L, "package");
    if (lua_istable(L, -1)) {
        lua_pushnil(L);
        lua_setfield(L, -2, "loadlib");
        lua_getfield(L, -1, "loaders");
        if (lua_istable(L, -1)) {
            for (int i = static_cast<int>(lua_objlen(L, -1)); i > 2; --i) {
                lua_pushnil(L);
                lua_rawseti(L, -2, i);
            }
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

// ---- debug library guards ---------------------------------------------------
// Each guard refuses the case native code relies on and otherwise calls the
// original function (its upvalue) with the same arguments.

int callOriginal(lua_State* L) {
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// Native code reads a userdata's payload as its metatable says it is.
int guardedSetMetatable(lua_State* L) {
    if (lua_type(L, 1) == LUA_TUSERDATA) return luaL_error(L, "the metatable of a userdata cannot be changed");
    return callOriginal(L);
}

// The io library keeps its files and their close functions in environments.
int guardedSetEnvironment(lua_State* L) {
    if (lua_type(L, 1) == LUA_TUSERDATA || lua_iscfunction(L, 1))
        return luaL_error(L, "the environment of a userdata or native function cannot be changed");
    return callOriginal(L);
}

// Native closures read their upvalues without checking their types.
int guardedSetUpvalue(lua_State* L) {
    if (lua_iscfunction(L, 1)) return luaL_error(L, "the upvalues of a native function cannot be changed");
    return callOriginal(L);
}

// A native function's stack slots hold values it has already checked. Written
// out rather than forwarded: a forwarding call would shift the levels by one.
int guardedSetLocal(lua_State* L) {
    const auto [target, arg] = readThreadArgument(L);
    lua_Debug frame;
    if (!lua_getstack(target, luaL_checkint(L, arg + 1), &frame)) return luaL_argerror(L, arg + 1, "level out of range");
    lua_getinfo(target, "S", &frame);
    if (frame.what[0] == 'C') return luaL_error(L, "the stack of a native function cannot be changed");
    const int local = luaL_checkint(L, arg + 2);
    luaL_checkany(L, arg + 3);
    lua_settop(L, arg + 3);
    lua_xmove(L, target, 1);
    lua_pushstring(L, lua_setlocal(target, &frame, local));
    return 1;
}

void guardDebugFunction(lua_State* L, const char* name, lua_CFunction guard) {
    lua_getglobal(L, "debug");
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, name);
        if (lua_isfunction(L, -1)) {
            lua_pushcclosure(L, guard, 1);
            lua_setfield(L, -2, name);
        } else {
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
}

}  // namespace

void restrictStandardLibraries(lua_State* L) {
    replaceLibraryFunction(L, "os", "execute", &disabledExecute);
    replaceLibraryFunction(L, "os", "tmpname", &disabledTmpname);
    replaceLibraryFunction(L, "io", "tmpfile", &disabledTmpfile);
    replaceLibraryFunction(L, "io", "popen", &disabledPopen);
    removeNativeLoaders(L);
    refuseBinaryChunks(L);
    LuaPatterns::replaceStringFunctions(L);
    guardDebugFunction(L, "setmetatable", &guardedSetMetatable);
    guardDebugFunction(L, "setfenv", &guardedSetEnvironment);
    guardDebugFunction(L, "setupvalue", &guardedSetUpvalue);
    guardDebugFunction(L, "setlocal", &guardedSetLocal);
}

}  // namespace qv::core
