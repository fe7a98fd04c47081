#pragma once
#include <gtest/gtest.h>

#include <string>

#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaManager.h"

// A fresh Lua manager per test: the singleton is destroyed afterwards, so
// the next test gets a new state.
class LuaManagerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        manager = qv::core::Manager<qv::core::LuaManager>::getInstance();
        L = manager->getMainState();
    }
    void TearDown() override { delete qv::core::LuaManager::peekInstance(); }

    // Runs Lua code in the main state; fails the test on a Lua error.
    void run(const std::string& code) {
        const int top = lua_gettop(L);
        ASSERT_FALSE(qv::core::runChunk("test", code, L)) << qv::core::luaToString(L, -1);
        lua_settop(L, top);
    }
    // The value of a Lua expression as text ("nil" for nil, "true"/"false").
    std::string eval(const std::string& expression) {
        const int top = lua_gettop(L);
        std::string result;
        if (qv::core::runChunk("eval", "return " + expression, L)) {
            result = "error: " + qv::core::luaToString(L, -1);
        } else if (lua_isnil(L, top + 1)) {
            result = "nil";
        } else if (lua_isboolean(L, top + 1)) {
            result = lua_toboolean(L, top + 1) ? "true" : "false";
        } else {
            result = qv::core::luaToString(L, top + 1);
        }
        lua_settop(L, top);
        return result;
    }

    qv::core::LuaManager* manager = nullptr;
    lua_State* L = nullptr;
};
