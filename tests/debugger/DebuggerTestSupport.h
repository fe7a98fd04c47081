#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Quivrance/Core/DebuggerEntryPoints.h"
#include "Quivrance/Core/Lua.h"
#include "debugger/RecordingTransport.h"

// A fresh Lua state debugged through the entry points with a recording host.
class DebuggerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        L = luaL_newstate();
        luaL_openlibs(L);
        transport = new RecordingTransport(&transportDeleted);
        timerCalls().clear();
        ldb::setTimerPauseFunction(&recordTimer);
    }
    void TearDown() override {
        ldb::stopDebugging(L);
        ldb::stopProfiling(L, nullptr);
        ldb::setTimerPauseFunction(nullptr);
        if (!started) delete transport;
        lua_close(L);
    }

    void start() {
        ldb::startDebugging(L, transport);
        started = true;
    }

    // Runs code as the file source name; fails the test on a Lua error.
    void run(const std::string& code, const std::string& source = "@test.lua") {
        ASSERT_EQ(0, luaL_loadbuffer(L, code.data(), code.size(), source.c_str())) << lua_tostring(L, -1);
        ASSERT_EQ(0, lua_pcall(L, 0, 0, 0)) << lua_tostring(L, -1);
    }

    double globalNumber(const char* name) {
        lua_getglobal(L, name);
        double value = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return value;
    }

    static std::vector<bool>& timerCalls() {
        static std::vector<bool> calls;
        return calls;
    }
    static void recordTimer(bool paused) { timerCalls().push_back(paused); }

    lua_State* L = nullptr;
    RecordingTransport* transport = nullptr;  // owned by the debugger once started
    bool transportDeleted = false;
    bool started = false;
};
