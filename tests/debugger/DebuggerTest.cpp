/*
 * Exercises stepping, continuing, breakpoint matching, conditions and rejected commands, judged by
 * the "break", "message" and "variable" lines the recording host receives. Most tests use the
 * fixture's state and transport. The stepping table builds a fresh state and host for each case.
 * Source-name handling is checked both through real runs and directly on the static Debugger
 * helpers.
 */
#include <cstring>

#include "debugger/DebuggerTestSupport.h"

#include "Quivrance/Core/Debugger.h"

namespace {

using Lines = std::vector<std::string>;

// Line numbers matter: the tests set breakpoints on them.
const char* const callScript =
    "function inner(x)\n"      // 1
    "  local y = x * 2\n"      // 2
    "  return y\n"             // 3
    "end\n"                    // 4
    "function outer(a)\n"      // 5
    "  local b = inner(a)\n"   // 6
    "  local c = b + 1\n"      // 7
    "  return c\n"             // 8
    "end\n"                    // 9
    "result = outer(5)\n"      // 10
    "done = true\n";           // 11

using DebuggerSteps = DebuggerFixture;

TEST_F(DebuggerSteps, OverStaysInTheFunctionInEntersTheCalleeOutReturnsToTheCaller) {
    struct StepCase {
        const char* name;
        const char* breakpoint;
        Lines held;
        Lines breaks;
    };
    const StepCase cases[] = {
        {"over", "setBP @test.lua 6", {"over", "over"}, {"break @test.lua:6", "break @test.lua:7", "break @test.lua:8"}},
        {"in", "setBP @test.lua 6", {"in", "in"}, {"break @test.lua:6", "break @test.lua:2", "break @test.lua:3"}},
        {"out", "setBP @test.lua 2", {"out", "out"}, {"break @test.lua:2", "break @test.lua:7", "break @test.lua:11"}},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A separate state and host per case keep one case's breakpoints and queues away from the
        // next.
        lua_State* state = luaL_newstate();
        luaL_openlibs(state);
        auto* host = new RecordingTransport;
        host->polled = {c.breakpoint};
        host->held = {c.held.begin(), c.held.end()};
        // The trailing "continue" lets the script run to its end after the two steps.
        host->held.push_back("continue");
        ldb::startDebugging(state, host);
        ASSERT_EQ(0, luaL_loadbuffer(state, callScript, strlen(callScript), "@test.lua"));
        ASSERT_EQ(0, lua_pcall(state, 0, 0, 0)) << lua_tostring(state, -1);
        EXPECT_EQ(c.breaks, host->linesStartingWith("break"));
        EXPECT_TRUE(host->linesStartingWith("message").empty());
        lua_getglobal(state, "result");
        // outer(5) computes inner(5) = 10, plus 1, giving 11, so a step did not change the
        // script's result.
        EXPECT_EQ(11, lua_tonumber(state, -1));
        // The debugger owns host, so stopDebugging deletes it and no delete follows.
        ldb::stopDebugging(state);
        lua_close(state);
    }
}

TEST_F(DebuggerSteps, ContinueRunsToTheNextBreakpointAndRemovedOnesDoNotStop) {
    transport->polled = {"setBP @test.lua 3", "setBP @test.lua 7", "setBP @test.lua 11", "removeBP @test.lua 11"};
    transport->held = {"continue", "continue"};
    start();
    run(callScript);
    EXPECT_EQ((Lines{"break @test.lua:3", "break @test.lua:7"}), transport->linesStartingWith("break"));
}

TEST_F(DebuggerSteps, TimerIsPausedWhileHeldAndResumedByOverAndContinue) {
    transport->polled = {"setBP @test.lua 6"};
    transport->held = {"over", "continue"};
    start();
    run(callScript);
    // Hit (pause), "over" (resume), step ends (pause), "continue" (resume).
    EXPECT_EQ((std::vector<bool>{true, false, true, false}), timerCalls());
}

// A polled "in" stops at the first line without a timer pause, so only the resume from "continue"
// is recorded. A polled "stop" records both the pause and the resume.
TEST_F(DebuggerSteps, PolledStopHoldsAndPolledInStopsOnTheSameLineWithoutPausing) {
    transport->polled = {"in"};
    transport->held = {"continue"};
    start();
    run("local a = 1\nlocal b = 2\n");
    EXPECT_EQ((Lines{"break @test.lua:1"}), transport->linesStartingWith("break"));
    EXPECT_EQ((std::vector<bool>{false}), timerCalls());  // only the resume of "continue"

    timerCalls().clear();
    transport->shown.clear();
    transport->polled = {"stop"};
    transport->held = {"continue"};
    run("local a = 1\nlocal b = 2\n");
    EXPECT_EQ((Lines{"break @test.lua:1"}), transport->linesStartingWith("break"));
    EXPECT_EQ((std::vector<bool>{true, false}), timerCalls());
}

TEST_F(DebuggerSteps, BreakpointsMatchNormalisedFileNamesOnly) {
    // Neither breakpoint is written with a backslash on purpose: the "@" name with backslashes
    // never matches, because "@" names are normalised to forward slashes. The plain name is not
    // rewritten and matches as given.
    transport->polled = {"setBP @dir\\test.lua 2", "setBP plain_chunk 1"};
    start();
    run("local a = 1\nlocal b = 2\n", "@dir\\test.lua");
    run("local a = 1\n", "plain_chunk");
    EXPECT_EQ((Lines{"break plain_chunk:1"}), transport->linesStartingWith("break"));

    transport->polled = {"setBP @dir/test.lua 2"};
    transport->held = {"continue"};
    run("local a = 1\nlocal b = 2\n", "@dir\\test.lua");
    EXPECT_EQ((Lines{"break plain_chunk:1", "break @dir/test.lua:2"}), transport->linesStartingWith("break"));
}

// Chunks whose name is their own code, starts with a digit, or starts with "=" are not traced: the
// queued "stop" is never taken and nothing is shown.
TEST_F(DebuggerSteps, ChunksNamedByTheirCodeOrADigitAreNotTraced) {
    transport->polled = {"stop"};
    start();
    run("local a = 1\n", "local a = 1");
    run("local a = 1\n", "1chunk");
    run("local a = 1\n", "=stdin");
    EXPECT_EQ(1u, transport->polled.size());  // never polled
    EXPECT_TRUE(transport->shown.empty());
}

TEST(DebuggerSourceNames, NormaliseAndTraceability) {
    EXPECT_EQ("@a/b/c.lua", ldb::Debugger::normalizeSourceName("@a\\b/c.lua"));
    // Only "@" names are rewritten. A name without "@" keeps its backslashes.
    EXPECT_EQ("a\\b", ldb::Debugger::normalizeSourceName("a\\b"));
    EXPECT_TRUE(ldb::Debugger::isTraceable("@1.lua"));
    EXPECT_TRUE(ldb::Debugger::isTraceable("chunk_2"));
    EXPECT_FALSE(ldb::Debugger::isTraceable("2chunk"));
    EXPECT_FALSE(ldb::Debugger::isTraceable("x = 1"));
    EXPECT_FALSE(ldb::Debugger::isTraceable("=[C]"));
}

// ---- conditions -------------------------------------------------------------

struct ConditionCase {
    const char* condition;  // nullptr: no condition set
    int stops;
    const char* message;    // expected message prefix, or nullptr
};

// Each ConditionCase gives a condition, the expected number of stops, and the expected prefix of
// the first message.
class DebuggerConditions : public DebuggerFixture, public ::testing::WithParamInterface<ConditionCase> {};

TEST_P(DebuggerConditions, StopOnlyWhenTheConditionIsTrue) {
    const ConditionCase& c = GetParam();
    transport->polled = {"setBP @test.lua 2"};
    if (c.condition) transport->polled.push_back(std::string("setBPCondition @test.lua 2 ") + c.condition);
    start();
    run("for i = 1, 5 do\n  hit = i\nend\n");
    EXPECT_EQ(c.stops, static_cast<int>(transport->linesStartingWith("break").size()));
    Lines messages = transport->linesStartingWith("message");
    if (c.message) {
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(0u, messages[0].rfind(std::string("message ") + c.message, 0)) << messages[0];
    } else {
        EXPECT_TRUE(messages.empty());
    }
    EXPECT_EQ(5, globalNumber("hit"));
}

// "1" gives no stops and no message, so a condition that yields a non-boolean value does not stop.
// The two faulty conditions are reported once, as a loading error or an execution error, and never
// stop.
INSTANTIATE_TEST_SUITE_P(Table, DebuggerConditions,
                         ::testing::Values(ConditionCase{nullptr, 5, nullptr},
                                           ConditionCase{"i==3", 1, nullptr},
                                           ConditionCase{"i>=4", 2, nullptr},
                                           ConditionCase{"1", 0, nullptr},
                                           ConditionCase{"i==", 0, "loading error: i=="},
                                           ConditionCase{"i.x", 0, "execution error"}));

TEST_F(DebuggerSteps, ConditionsSeeLocalsAndNeedABreakpoint) {
    // A condition sent before its breakpoint exists is refused with "no breakpoint set". The same
    // condition sent after setBP takes effect, and it is evaluated with the loop's local i
    // visible, as the stop at i = 3 shows.
    transport->polled = {"setBPCondition @test.lua 2 i==3", "setBP @test.lua 2",
                         "setBPCondition @test.lua 2 i==3"};
    transport->held = {"print i", "continue"};
    start();
    run("for i = 1, 5 do\n  hit = i\nend\n");
    EXPECT_EQ((Lines{"message no breakpoint set", "break @test.lua:2", "variable i (LOCAL 0, number, 3)"}),
              transport->shown);
}

TEST_F(DebuggerSteps, UnknownCommandsAreReportedAndTheLoopGoesOn) {
    transport->polled = {"setBP @test.lua 1"};
    // Both "bogus" and a setBP without a line number are reported as unknown commands, and the
    // held loop goes on to read "continue".
    transport->held = {"bogus", "setBP a.lua", "continue"};
    start();
    run("local a = 1\n");
    EXPECT_EQ((Lines{"break @test.lua:1", "message unknown command", "message unknown command"}), transport->shown);
}

}  // namespace
