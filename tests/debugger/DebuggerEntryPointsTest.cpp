/*
 * Exercises the start and stop entry points of the debugger and the profiler on one Lua state, as
 * a host would call them. Each test scripts a RecordingTransport: "polled" commands are taken
 * while the script runs, and "held" ones while it is stopped at a break. Ownership is checked
 * through the transport's deleted flag: once the debugger has adopted a transport, stopDebugging
 * deletes it. The fixture's TearDown stops both tools, so a test may leave either running.
 */
#include "debugger/DebuggerTestSupport.h"

#include "Quivrance/Core/ScriptLoopGuard.h"

namespace {

using DebuggerEntryPoints = DebuggerFixture;

// The second transport is never adopted: its queued "stop" stays untaken, stopDebugging leaves it
// alive, and the test has to delete it itself.
TEST_F(DebuggerEntryPoints, SecondStartIsIgnoredAndDoesNotTakeItsTransport) {
    start();
    bool secondDeleted = false;
    auto* second = new RecordingTransport(&secondDeleted);
    second->polled = {"stop"};
    ldb::startDebugging(L, second);
    EXPECT_TRUE(ldb::isDebugging(L));

    transport->polled = {"setBP @test.lua 1"};
    transport->held = {"continue"};
    run("local a = 1\n");
    EXPECT_EQ(1u, transport->linesStartingWith("break").size());  // the first host still answers
    // The unchanged size shows that nothing was taken from the second transport while the script
    // ran.
    EXPECT_EQ(1u, second->polled.size());

    ldb::stopDebugging(L);
    EXPECT_FALSE(ldb::isDebugging(L));
    EXPECT_TRUE(transportDeleted);
    EXPECT_FALSE(secondDeleted);
    delete second;
}

TEST_F(DebuggerEntryPoints, DebuggingAndProfilingExcludeEachOther) {
    start();
    // While debugging is on, a profiling start does nothing, so isProfiling stays false.
    ldb::startProfiling(L);
    EXPECT_FALSE(ldb::isProfiling(L));
    ldb::stopDebugging(L);

    ldb::startProfiling(L);
    EXPECT_TRUE(ldb::isProfiling(L));
    bool deleted = false;
    auto* late = new RecordingTransport(&deleted);
    // The reverse holds too: while profiling, a debugging start does not adopt the transport, so
    // the test deletes it.
    ldb::startDebugging(L, late);
    EXPECT_FALSE(ldb::isDebugging(L));
    delete late;

    std::string graph = "untouched";
    ldb::stopProfiling(L, nullptr);  // a null text still ends profiling
    EXPECT_FALSE(ldb::isProfiling(L));
    ldb::stopProfiling(L, &graph);   // nothing active: the text is left alone
    EXPECT_EQ("untouched", graph);
    // With both tools stopped, no hook is left on the state.
    EXPECT_EQ(nullptr, lua_gethook(L));
}

TEST_F(DebuggerEntryPoints, StopRemovesTheHookAndStaleCoroutineHooksAreHarmless) {
    transport->polled = {"setBP @test.lua 3"};
    start();
    EXPECT_NE(nullptr, lua_gethook(L));
    // A coroutine made while debugging keeps the hook after the stop.
    run("co = coroutine.create(function()\n  coroutine.yield()\n  return 1\nend)\ncoroutine.resume(co)\n");
    ldb::stopDebugging(L);
    EXPECT_EQ(nullptr, lua_gethook(L));
    run("coroutine.resume(co)\n");
    EXPECT_TRUE(transportDeleted);
}

// Coroutines made while the debugger or the profiler held the hook inherit
// theirs; after the stop they get the loop guard back, as every coroutine has.
TEST_F(DebuggerEntryPoints, CoroutinesMadeWhileDebuggingOrProfilingGetTheLoopGuardBack) {
    // The 100000-instruction limit is far below the coroutine's million-step loop, so a resume
    // fails only if the guard's hook is back on that coroutine.
    qv::core::ScriptLoopGuard::install(L);
    qv::core::ScriptLoopGuard::setInstructionLimit(100000);
    qv::core::ScriptLoopGuard::newFrame();
    const std::string makeCoroutine =
        "co = coroutine.create(function()\n  coroutine.yield()\n  for i = 1, 1000000 do end\n  return 'ran out'\nend)\n"
        "coroutine.resume(co)\n";
    const std::string resumeIt = "ok, message = coroutine.resume(co)\n";
    // Reads the ok and message globals set by resumeIt and pops both, which leaves the stack
    // balanced between calls.
    const auto guardFailedIt = [this] {
        lua_getglobal(L, "ok");
        lua_getglobal(L, "message");
        const bool failed = lua_isboolean(L, -2) && !lua_toboolean(L, -2) && lua_isstring(L, -1) &&
                            std::string(lua_tostring(L, -1)).find("without giving control back") != std::string::npos;
        lua_pop(L, 2);
        return failed;
    };
    start();
    run(makeCoroutine);
    ldb::stopDebugging(L);
    qv::core::ScriptLoopGuard::newFrame();
    run(resumeIt);
    EXPECT_TRUE(guardFailedIt()) << "after debugging";

    ldb::startProfiling(L);
    run(makeCoroutine);
    ldb::stopProfiling(L, nullptr);
    qv::core::ScriptLoopGuard::newFrame();
    run(resumeIt);
    EXPECT_TRUE(guardFailedIt()) << "after profiling";
    // The limit is set through a static call, so it is put back for the tests that follow.
    qv::core::ScriptLoopGuard::setInstructionLimit(qv::core::ScriptLoopGuard::kDefaultInstructionLimit);
}

TEST_F(DebuggerEntryPoints, AHostMayStopDebuggingWhileTheScriptIsHeld) {
    transport->polled = {"setBP @test.lua 1"};
    transport->held = {"stack"};
    lua_State* state = L;
    // The callback returns early until "stack" has been taken, so the stop comes on the next read;
    // that read then answers "continue" because both queues are empty.
    transport->onRead = [state, this] {
        if (!transport->held.empty()) return;
        ldb::stopDebugging(state);  // from inside readCommand
        EXPECT_FALSE(transportDeleted);  // still on the stack: deleted once the hook returns
    };
    start();
    run("local a = 1\nresult = 2\n");
    EXPECT_FALSE(ldb::isDebugging(L));
    EXPECT_TRUE(transportDeleted);
    EXPECT_EQ(2, globalNumber("result"));
}

// A plain lua_CFunction cannot carry the transport with it, so it is passed through this global.
RecordingTransport* pendingTransport = nullptr;

int startFromScript(lua_State* L) {
    ldb::startDebugging(L, pendingTransport);
    return 0;
}

TEST_F(DebuggerEntryPoints, StartingInsideARunningFunctionKeepsTheEndFrame) {
    lua_register(L, "startDebugging", &startFromScript);
    pendingTransport = transport;
    // Set by hand so that TearDown does not delete a transport the debugger now owns.
    started = true;
    transport->polled = {"setBP @test.lua 3"};
    transport->held = {"stack"};
    run("function runner()\n"     // 1
        "  startDebugging()\n"    // 2
        "  local a = 1\n"         // 3
        "end\n"
        "runner()\n");
    ASSERT_EQ(1u, transport->stacks.size());
    ASSERT_EQ(1u, transport->stacks[0].size());
    EXPECT_EQ(" -- call stack end -- ", transport->stacks[0][0].functionName);
    EXPECT_EQ(-1, transport->stacks[0][0].line);
}

// With no transport, isDebugging is true but the script runs through untouched. started stays
// false, so TearDown deletes the fixture's unused transport.
TEST_F(DebuggerEntryPoints, NoTransportMakesTheDebuggerInert) {
    ldb::startDebugging(L, nullptr);
    EXPECT_TRUE(ldb::isDebugging(L));
    run("local a = 1\nresult = a + 1\n");
    EXPECT_EQ(2, globalNumber("result"));
    ldb::stopDebugging(L);
}

}  // namespace
