/*
 * Exercises the commands a host sends while a script is held at a breakpoint: stack, stackLevel,
 * printLocal, print, exec and mem. Each test sets a breakpoint with a polled setBP, queues held
 * commands, runs a script named "@test.lua" and compares the transport's recorded lines. When the
 * held queue runs out, the transport answers "continue", so every script runs to its end.
 * Inspection output appears as text lines such as "variable NAME (SCOPE, type, value)", where
 * SCOPE is LOCAL with a level, CLOSURE or GLOBAL.
 */
#include "debugger/DebuggerTestSupport.h"

namespace {

using Lines = std::vector<std::string>;
using DebuggerInspect = DebuggerFixture;

// The trailing line numbers are the ones the setBP commands below refer to.
const char* const callScript =
    "function inner(x)\n"      // 1
    "  local y = x * 2\n"      // 2
    "  return y\n"             // 3
    "end\n"                    // 4
    "function outer(a)\n"      // 5
    "  local b = inner(a)\n"   // 6
    "  return b\n"             // 7
    "end\n"                    // 8
    "result = outer(5)\n";     // 9

TEST_F(DebuggerInspect, StackListsTheThreadsFramesOldestFirst) {
    transport->polled = {"setBP @test.lua 3"};
    transport->held = {"stack"};
    start();
    run(callScript);
    ASSERT_EQ(1u, transport->stacks.size());
    const ldb::CallStack& stack = transport->stacks[0];
    ASSERT_EQ(3u, stack.size());
    EXPECT_EQ(" -- call stack end -- ", stack[0].functionName);
    EXPECT_EQ(" ", stack[0].sourceName);
    EXPECT_EQ(-1, stack[0].line);
    EXPECT_EQ("outer", stack[1].functionName);
    EXPECT_EQ("@test.lua", stack[1].sourceName);
    EXPECT_EQ(6, stack[1].line);
    EXPECT_EQ("inner", stack[2].functionName);
    EXPECT_EQ(3, stack[2].line);
}

TEST_F(DebuggerInspect, TailCallsAndErrorsLeaveNoFramesBehind) {
    const char* script =
        "function g() return 1 end\n"                     // 1
        "function f() return g() end\n"                   // 2
        "function fail() error('x') end\n"                // 3
        "for i = 1, 3 do f() pcall(fail) end\n"           // 4
        "function outer() f() pcall(fail)\n"              // 5
        "  return 1\n"                                    // 6
        "end\n"                                           // 7
        "outer()\n";                                      // 8
    transport->polled = {"setBP @test.lua 6"};
    transport->held = {"stack"};
    start();
    run(script);
    ASSERT_EQ(1u, transport->stacks.size());
    const ldb::CallStack& stack = transport->stacks[0];
    ASSERT_EQ(2u, stack.size());
    EXPECT_EQ(" -- call stack end -- ", stack[0].functionName);
    EXPECT_EQ("outer", stack[1].functionName);
    EXPECT_EQ(6, stack[1].line);
}

// Locals come out in reverse order of declaration: y, then x. "stackLevel 1" selects outer, where
// a is LOCAL 1. After "stackLevel 9", which is past the stack's depth, printLocal adds no line at
// all, not even beginLocals.
TEST_F(DebuggerInspect, PrintLocalListsTheSelectedLevelLastFirst) {
    transport->polled = {"setBP @test.lua 3"};
    transport->held = {"printLocal", "stackLevel 1", "printLocal", "stackLevel 9", "printLocal"};
    start();
    run(callScript);
    EXPECT_EQ((Lines{"break @test.lua:3", "beginLocals", "variable y (LOCAL 0, number, 10)",
                     "variable x (LOCAL 0, number, 5)", "endLocals", "beginLocals",
                     "variable a (LOCAL 1, number, 5)", "endLocals"}),
              transport->shown);
}

TEST_F(DebuggerInspect, PrintLocalShowsTheLaterOfTwoLocalsOfOneName) {
    transport->polled = {"setBP @test.lua 3"};
    transport->held = {"printLocal"};
    start();
    run("local v = 1\nlocal v = 2\nresult = v\n");
    EXPECT_EQ((Lines{"break @test.lua:3", "beginLocals", "variable v (LOCAL 0, number, 2)", "endLocals"}),
              transport->shown);
}

TEST_F(DebuggerInspect, PrintFindsLocalsThenUpvaluesThenOuterLevelsThenGlobals) {
    const char* script =
        "x = 'global'\n"                                     // 1
        "g = { flag = true }\n"                              // 2
        "local up = 7\n"                                     // 3
        "local only = 1.5\n"                                 // 4
        "local function f()\n"                               // 5
        "  local x = 'local'\n"                              // 6
        "  local t = { {k = 'v'}, n = 3 }\n"                 // 7
        "  return up, x, t\n"                                // 8
        "end\n"                                              // 9
        "f()\n";                                             // 10
    // The break is on the return line, so x and t are already assigned when they are printed.
    transport->polled = {"setBP @test.lua 8"};
    transport->held = {"print x",        "print up",   "print only", "print t",
                       "print t[1][\"k\"]", "print t[2][1]", "print t[\"n\"][1]", "print up[1]",
                       "print nosuch",   "print g", "stackLevel 1", "print x"};
    start();
    run(script);
    // A table value is summarised as its keys with the types of their values, not the values
    // themselves.
    EXPECT_EQ((Lines{"break @test.lua:8",
                     "variable x (LOCAL 0, string, \"local\")",
                     "variable up (CLOSURE, number, 7)",
                     "variable only (LOCAL 1, number, 1.5)",
                     "variable t (LOCAL 0, table, {1 = table, \"n\" = number, })",
                     "variable t[1][\"k\"] (LOCAL 0, string, \"v\")",
                     "message ",  // t[2] is nil: nothing to index
                     "message ",  // t["n"] is a number: nothing to index either
                     "variable up[1] (CLOSURE, number, 7)",  // keys on a non-table are ignored
                     "message variable not found: nosuch",
                     "variable g (GLOBAL, table, {\"flag\" = boolean, })",
                     "variable x (GLOBAL, string, \"global\")"}),
              transport->shown);
}

TEST_F(DebuggerInspect, UserdataShowsThroughTostring) {
    luaL_newmetatable(L, "Box");
    // This __tostring returns a string, which print shows quoted. A function value such as print
    // is shown with its type only.
    lua_pushcfunction(L, [](lua_State* state) -> int {
        lua_pushstring(state, "Box(1)");
        return 1;
    });
    lua_setfield(L, -2, "__tostring");
    lua_pop(L, 1);
    lua_newuserdata(L, 4);
    luaL_getmetatable(L, "Box");
    lua_setmetatable(L, -2);
    lua_setglobal(L, "box");
    // A __tostring that gives no text: the address stands in for it.
    luaL_newmetatable(L, "Odd");
    lua_pushcfunction(L, [](lua_State* state) -> int {
        lua_pushnumber(state, 42);
        return 1;
    });
    lua_setfield(L, -2, "__tostring");
    lua_pop(L, 1);
    lua_newuserdata(L, 4);
    luaL_getmetatable(L, "Odd");
    lua_setmetatable(L, -2);
    lua_setglobal(L, "odd");
    transport->polled = {"setBP @test.lua 1"};
    transport->held = {"print box", "print print", "print odd"};
    start();
    run("local a = 1\n");
    // One line for the break and one for each of the three print commands.
    ASSERT_EQ(4u, transport->shown.size());
    EXPECT_EQ((Lines{"break @test.lua:1", "variable box (GLOBAL, userdata, \"Box(1)\")",
                     "variable print (GLOBAL, function)"}),
              Lines(transport->shown.begin(), transport->shown.begin() + 3));
    // rfind with position 0 is a starts-with test. The address differs on each run, so only the
    // prefix is compared.
    EXPECT_EQ(0u, transport->shown[3].rfind("variable odd (GLOBAL, userdata, \"userdata: 0x", 0)) << transport->shown[3];
}

// exec runs with the held frame's locals in place of globals. "a = a + 4" turns local a from 1
// into 5, and global a stays nil. "return 1, 'two'" is shown last value first, as return[2] then
// return[1]. A syntax error gives "loading error:" followed by the code, a runtime error gives
// "execution error", and a bare "exec" adds no line, as the count of five shows.
TEST_F(DebuggerInspect, ExecRunsWithLocalsInPlaceOfGlobals) {
    transport->polled = {"setBP @test.lua 2"};
    transport->held = {"exec a = a + 4", "exec return 1, 'two'", "exec (((", "exec error('boom')", "exec"};
    start();
    run("local a = 1\nresult = a\n");
    EXPECT_EQ(5, globalNumber("result"));  // the local changed
    lua_getglobal(L, "a");
    EXPECT_TRUE(lua_isnil(L, -1));         // and the global is as it was
    lua_pop(L, 1);
    Lines shown = transport->shown;
    ASSERT_EQ(5u, shown.size());
    EXPECT_EQ("variable return[2] (LOCAL 0, string, \"two\")", shown[1]);
    EXPECT_EQ("variable return[1] (LOCAL 0, number, 1)", shown[2]);
    EXPECT_EQ("message loading error:  (((", shown[3]);
    EXPECT_EQ(0u, shown[4].rfind("message execution error", 0));
    EXPECT_NE(std::string::npos, shown[4].find("boom"));
}

TEST_F(DebuggerInspect, ExecChangesUpvaluesAndLeavesShadowedGlobalsAlone) {
    const char* script =
        "n = 100\n"                        // 1
        "local n = 1\n"                    // 2
        "local function bump()\n"          // 3
        "  return n\n"                     // 4
        "end\n"                            // 5
        "result = bump()\n";               // 6
    transport->polled = {"setBP @test.lua 4"};
    transport->held = {"exec n = n * 10"};
    start();
    run(script);
    EXPECT_EQ(10, globalNumber("result"));
    EXPECT_EQ(100, globalNumber("n"));
}

TEST_F(DebuggerInspect, MemReportsKilobytesWithTheByteRemainder) {
    double reported = -1;
    double expected = -2;
    // The expected value is taken at the moment of reporting: the kilobyte count plus the byte
    // remainder divided by 1024. For example, 150 KB and 512 bytes gives 150.5.
    transport->onMemory = [&](double kilobytes) {
        reported = kilobytes;
        expected = lua_gc(L, LUA_GCCOUNT, 0) + lua_gc(L, LUA_GCCOUNTB, 0) / 1024.0;
    };
    transport->polled = {"setBP @test.lua 1"};
    transport->held = {"mem"};
    start();
    run("local a = 1\n");
    EXPECT_DOUBLE_EQ(expected, reported);
    EXPECT_GT(reported, 1.0);
}

TEST_F(DebuggerInspect, CoroutinesKeepTheirOwnCallStacks) {
    const char* script =
        "function worker()\n"                 // 1
        "  coroutine.yield(1)\n"              // 2
        "  return 2\n"                        // 3
        "end\n"                               // 4
        "local co = coroutine.create(worker)\n"  // 5
        "coroutine.resume(co)\n"              // 6
        "coroutine.resume(co)\n";             // 7
    transport->polled = {"setBP @test.lua 3"};
    transport->held = {"stack"};
    start();
    run(script);
    ASSERT_EQ(1u, transport->stacks.size());
    const ldb::CallStack& stack = transport->stacks[0];
    ASSERT_FALSE(stack.empty());
    EXPECT_EQ(" -- call stack end -- ", stack.front().functionName);
    for (const ldb::CallFrame& frame : stack) EXPECT_NE("resume", frame.functionName);
}

}  // namespace
