#pragma once

#include <stdexcept>
#include <string>

#include <lua.hpp>

// A bare Lua state for tests of code that takes any state.
class LuaTestState {
public:
    LuaTestState() : L(luaL_newstate()) { luaL_openlibs(L); }
    ~LuaTestState() { lua_close(L); }
    LuaTestState(const LuaTestState&) = delete;
    LuaTestState& operator=(const LuaTestState&) = delete;

    // Runs a chunk; a failure throws with Lua's message.
    void run(const std::string& code) const { runIn(L, code); }

    static void runIn(lua_State* state, const std::string& code)
    {
        if (luaL_loadbuffer(state, code.data(), code.size(), "test") || lua_pcall(state, 0, 0, 0)) {
            std::string message = lua_tostring(state, -1);
            lua_pop(state, 1);
            throw std::runtime_error(message);
        }
    }

    // Evaluates an expression and returns tostring of it.
    std::string eval(const std::string& expression) const { return evalIn(L, expression); }

    static std::string evalIn(lua_State* state, const std::string& expression)
    {
        runIn(state, "__test_result = tostring(" + expression + ")");
        lua_getglobal(state, "__test_result");
        std::string result = lua_tostring(state, -1);
        lua_pop(state, 1);
        return result;
    }

    lua_State* L;
};
