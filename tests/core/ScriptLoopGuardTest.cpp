// The guard that fails a script which never gives control back.
#include <gtest/gtest.h>

#include "LuaTestSupport.h"
#include "Quivrance/Core/ScriptLoopGuard.h"

using qv::core::ScriptLoopGuard;

namespace {

class ScriptLoopGuardTest : public LuaManagerFixture {
protected:
    void SetUp() override {
        LuaManagerFixture::SetUp();
        ScriptLoopGuard::setInstructionLimit(kLimit);
        ScriptLoopGuard::newFrame();
    }
    void TearDown() override {
        ScriptLoopGuard::setInstructionLimit(ScriptLoopGuard::kDefaultInstructionLimit);
        ScriptLoopGuard::newFrame();
        LuaManagerFixture::TearDown();
    }
    // The error of a chunk run in the main state ("" when it ran through).
    std::string errorOf(const std::string& code) {
        const int top = lua_gettop(L);
        std::string error;
        if (qv::core::runChunk("loop", code, L)) error = qv::core::luaToString(L, -1);
        lua_settop(L, top);
        return error;
    }
    // Without running a line of Lua, which a script's hook would see.
    void clearScriptHook() {
        ScriptLoopGuard::newFrame();
        lua_getglobal(L, "debug");
        lua_getfield(L, -1, "sethook");
        lua_call(L, 0, 0);
        lua_pop(L, 1);
    }
    static constexpr std::uint64_t kLimit = 200000;
};

TEST_F(ScriptLoopGuardTest, EndlessLoopsFailWithTheirPlaceWhereverTheyRun) {
    const struct {
        const char* name;
        const char* code;
    } loops[] = {
        {"main chunk", "while true do end"},
        {"coroutine", "local co = coroutine.create(function() while true do end end)\n"
                      "local ok, why = coroutine.resume(co) error(why, 0)"},
        // Catching the error does not let the loop go on.
        {"caught and retried", "while true do pcall(function() while true do end end) end"},
    };
    for (const auto& loop : loops) {
        ScriptLoopGuard::newFrame();
        const std::string error = errorOf(loop.code);
        EXPECT_NE(error.find("without giving control back to the game (an endless loop?)"), std::string::npos)
            << loop.name << ": " << error;
        EXPECT_EQ(error.find("loop\"]:"), std::string("[string \"").size()) << loop.name << ": " << error;
    }
}

TEST_F(ScriptLoopGuardTest, TheCountStartsAfreshEachFrameAndForTheOtherScripts) {
    // Each run is under the limit; together they are far over it.
    const std::string work = "local n = 0 for i = 1, 20000 do n = n + i end";
    for (int frame = 0; frame < 20; ++frame) {
        ScriptLoopGuard::newFrame();
        ASSERT_EQ(errorOf(work), "") << "frame " << frame;
    }
    // After one script overran, another coroutine of the same frame runs.
    ScriptLoopGuard::newFrame();
    ASSERT_NE(errorOf("local co = coroutine.create(function() while true do end end)\n"
                      "local ok, why = coroutine.resume(co) error(why, 0)"),
              "");
    EXPECT_EQ(errorOf("local co = coroutine.create(function() " + work + " end)\n"
                      "local ok, why = coroutine.resume(co) assert(ok, why)"),
              "");
    // The main state overran: from the next frame it runs normally again.
    EXPECT_NE(errorOf("while true do end"), "");
    ScriptLoopGuard::newFrame();
    EXPECT_EQ(errorOf(work), "");

    ScriptLoopGuard::setInstructionLimit(0);  // switched off
    EXPECT_EQ(errorOf("for i = 1, 1000000 do end"), "");
}

// debug.sethook() once replaced the guard's hook: the loop after it hung
// the game. Script hooks now run beside the guard, and inside them too the
// guard counts.
// The coroutine that overran was marked by its address until the next
// frame: once Lua had collected it, a coroutine it made at that address
// was failed as an endless loop at its first hook.
TEST_F(ScriptLoopGuardTest, ACoroutineMadeAfterOneThatOverranWasCollectedRunsAsAnyOther) {
    ScriptLoopGuard::newFrame();
    ASSERT_NE(errorOf("local co = coroutine.create(function() while true do end end)\n"
                      "local ok, why = coroutine.resume(co) error(why, 0)"),
              "");
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(errorOf("local made = {}\n"
                      "for i = 1, 8 do\n"
                      "  made[i] = coroutine.create(function() local n = 0 for j = 1, 6000 do n = n + j end end)\n"
                      "  local ok, why = coroutine.resume(made[i]) assert(ok, why)\n"
                      "end"),
              "");
}

TEST_F(ScriptLoopGuardTest, HooksAScriptSetsOrClearsLeaveTheGuardInPlace) {
    const char* const loops[] = {
        "debug.sethook() while true do end",
        "debug.sethook(function() end, 'l') while true do end",
        "debug.sethook(function() end, '', 3) while true do end",
        "local co = coroutine.create(function() debug.sethook() while true do end end)\n"
        "local ok, why = coroutine.resume(co) error(why, 0)",
        "debug.sethook(function() while true do end end, 'l')\nlocal x = 1",
    };
    for (const char* loop : loops) {
        ScriptLoopGuard::newFrame();
        const std::string error = errorOf(loop);
        clearScriptHook();
        EXPECT_NE(error.find("(an endless loop?)"), std::string::npos) << loop << ": " << error;
    }
}

TEST_F(ScriptLoopGuardTest, ScriptHooksSeeTheirEventsAndReadBack) {
    ScriptLoopGuard::setInstructionLimit(ScriptLoopGuard::kDefaultInstructionLimit);
    run("lines, counts, events = 0, 0, {}\n"
        "local function hook(event, line, thread) events[event] = true\n"
        "  if event == 'line' then lines = lines + 1 elseif event == 'count' then counts = counts + 1 end end\n"
        "debug.sethook(hook, 'crl', 1000)\n"
        "local n = 0 for i = 1, 10000 do n = n + i end\n"
        "local f, mask, count = debug.gethook()\n"
        "debug.sethook()\n"
        "assert(f == hook and mask == 'crl' and count == 1000, tostring(mask) .. tostring(count))\n"
        "assert(debug.gethook() == nil)");
    EXPECT_EQ(eval("events.call and events['return'] and events.line and events.count"), "true");
    EXPECT_EQ(eval("lines > 10000 and counts >= 15 and counts <= 40"), "true") << eval("lines .. ' ' .. counts");
    // A count far above the guard's own period still arrives at its pace.
    run("counts = 0 debug.sethook(function() counts = counts + 1 end, '', 100000)\n"
        "for i = 1, 300000 do end debug.sethook()");
    EXPECT_EQ(eval("counts >= 2 and counts <= 7"), "true") << eval("counts");
    // An error in a hook is an error of the hooked code, as in Lua.
    EXPECT_NE(errorOf("debug.sethook(function() error('from the hook') end, 'l')\nlocal x = 1").find("from the hook"),
              std::string::npos);
    clearScriptHook();
    // A thread given first moves the other arguments and hooks that thread only.
    run("local co = coroutine.create(function() end)\n"
        "local function hook() end\n"
        "debug.sethook(co, hook, 'r', 7)\n"
        "local f, mask, count = debug.gethook(co)\n"
        "assert(f == hook and mask == 'r' and count == 7, tostring(mask) .. tostring(count))\n"
        "assert(debug.gethook() == nil)\n"
        "debug.sethook(co)\n"
        "assert(debug.gethook(co) == nil)");
}

}  // namespace
