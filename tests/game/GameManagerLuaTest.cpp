/*
 * Tests the Lua functions of GameManager through GameLoopFixture. Most cases run a chunk with
 * runFailing and check that the error text contains an expected fragment, then run valid calls to
 * show the bound is inclusive. Other tests check the device queries against the fixture's fake
 * devices, check that wait is the coroutine yield that hands a thread its frame time, and check
 * that frameStats gives scripts a handle on the game's own statistics rather than a snapshot.
 */
#include "GameTestSupport.h"

#include "Quivrance/Bindings/LuaOgreObjects.h"

namespace qv::game::test {
namespace {

using GameManagerLua = GameLoopFixture;

// Each message is matched as a substring, so short fragments such as "out of range" or "bad
// argument #1" pass whatever follows them. The rejected values sit one past each limit: Keyboard
// 256 and -1 fail, and the run at the end shows 255 passes; Mouse 8 fails and 7 passes.
TEST_F(GameManagerLua, BadArgumentsRaiseLuaArgumentErrors) {
    struct Case {
        const char* code;
        const char* message;
    } cases[] = {
        // Button numbers index fixed-size state vectors: checked (mended).
        {"GameManager.bindButtonEvent(1, 'Keyboard', 256, 0)", "out of range"},
        {"GameManager.bindButtonEvent(1, 'Keyboard', -1, 0)", "out of range"},
        {"GameManager.bindButtonEvent(1, 'Mouse', 8, 0)", "out of range"},
        {"GameManager.bindButtonEvent(1, 'Wiimote', 13, 0)", "out of range"},
        {"GameManager.bindButtonEvent(1, 'Sixaxis', 16, 0)", "out of range"},
        {"GameManager.bindButtonEvent(1, 'Joystick', 1, 0)", "invalid option"},
        {"GameManager.isDeviceDataValid('Pad', 0)", "invalid option"},
        {"GameManager.registerThread(GameManager.newThread(function() GameManager.wait() end), 'Sometimes')",
         "invalid option"},
        {"GameManager.registerThread(42, 'AtEachFrame')", "thread expected"},
        {"GameManager.unregisterButtonEventThread(nil)", "thread expected"},
        {"GameManager.registerButtonEventsThread(GameManager.newThread(function() GameManager.wait() end), 1, 2)",
         "table expected"},
        {"GameManager.bindMultiAxisEvent(1, {1, 2})",
         "bad argument #2 to 'bindMultiAxisEvent' (table expected, got number)"},
        {"GameManager.bindMultiAxisEvent(1, {{'Trackball', 0}})",
         "bad argument #2 to 'bindMultiAxisEvent' (invalid option 'Trackball')"},
        {"GameManager.bindMultiAxisEvent(1, {{true, 0}})",
         "bad argument #2 to 'bindMultiAxisEvent' (string expected, got boolean)"},
        {"GameManager.bindMultiAxisEvent(1, {{'Mouse', 0}, {}})",
         "bad argument #2 to 'bindMultiAxisEvent' (string expected, got no value)"},
        // A 0/0 aspect ratio would reach the camera's frustum (mended).
        {"GameManager._windowResized(0, 0)", "bad argument #1 to '_windowResized' (window size out of range"},
        {"GameManager._windowResized(640, -1)", "bad argument #2 to '_windowResized' (window size out of range"},
        {"GameManager._windowResized(1/0, 480)", "bad argument #1"},
        {"GameManager._windowResized(0/0, 480)", "bad argument #1"},
        {"GameManager._windowResized('wide', 480)", "number expected"},
    };
    // If a chunk raises no error, runFailing records a failure and returns an empty string. find
    // on that string gives npos, so the case also fails here.
    for (const Case& c : cases)
        EXPECT_NE(runFailing(c.code).find(c.message), std::string::npos) << c.code;
    // In-range bindings are accepted.
    run("GameManager.bindButtonEvent(1, 'Keyboard', 255, 0) GameManager.bindButtonEvent(1, 'Mouse', 7, 0)");
}

// A key code given as a string, or a misspelt constant (nil), would bind
// key 0 or event 0 and the key would do nothing: every number a function
// uses is required, and the error names the function and the argument.
TEST_F(GameManagerLua, NumbersThatAreMissingOrNotNumbersAreArgumentErrors) {
    // The thread expression is spliced into each case as text, so every failing call makes its own
    // new coroutine before the later argument is rejected.
    const std::string thread = "GameManager.newThread(function() GameManager.wait() end)";
    struct Case {
        std::string code;
        const char* message;
    } cases[] = {
        {"GameManager.bindButtonEvent(2, 'Keyboard', 'KC_UP', 0)",
         "bad argument #3 to 'bindButtonEvent' (number expected, got string)"},
        {"GameManager.bindButtonEvent(2, 'Keyboard', KC_UPP, 0)",
         "bad argument #3 to 'bindButtonEvent' (number expected, got nil)"},
        {"GameManager.bindButtonEvent(EVENT_UPP, 'Keyboard', 200, 0)",
         "bad argument #1 to 'bindButtonEvent' (number expected, got nil)"},
        {"GameManager.bindButtonEvent(2, 'Keyboard')", "bad argument #3 to 'bindButtonEvent' (number expected, got no value)"},
        {"GameManager.bindButtonEvent(2, 'Wiimote', 3, 'first')",
         "bad argument #4 to 'bindButtonEvent' (number expected, got string)"},
        {"GameManager.isDeviceDataValid('Keyboard', {})",
         "bad argument #2 to 'isDeviceDataValid' (number expected, got table)"},
        {"GameManager.registerButtonEventThread(" + thread + ", 'jump', 2)",
         "bad argument #2 to 'registerButtonEventThread' (number expected, got string)"},
        {"GameManager.registerButtonEventThread(" + thread + ", 1)",
         "bad argument #3 to 'registerButtonEventThread' (number expected, got no value)"},
        {"GameManager.registerMultiAxixEventThread(" + thread + ")",
         "bad argument #2 to 'registerMultiAxixEventThread' (number expected, got no value)"},
        {"GameManager.registerButtonEventsThread(" + thread + ", {1, 'two'}, 2)",
         "bad argument #2 to 'registerButtonEventsThread' (number expected, got string)"},
        {"GameManager.registerButtonEventsThread(" + thread + ", {1}, nil)",
         "bad argument #3 to 'registerButtonEventsThread' (number expected, got nil)"},
        {"GameManager.bindMultiAxisEvent('move', {{'Mouse', 0}})",
         "bad argument #1 to 'bindMultiAxisEvent' (number expected, got string)"},
        {"GameManager.bindMultiAxisEvent(1, {{'Mouse', 'x'}})",
         "bad argument #2 to 'bindMultiAxisEvent' (number expected, got string)"},
        {"GameManager.bindMultiAxisEvent(1, {{'Wiimote', 0, true}})",
         "bad argument #2 to 'bindMultiAxisEvent' (number expected, got boolean)"},
        {"GameManager.startRumbleMotor(nil, true)", "bad argument #1 to 'startRumbleMotor' (number expected, got nil)"},
        {"GameManager.enablePointer('one', true)", "bad argument #1 to 'enablePointer' (number expected, got string)"},
        {"GameManager.isPointerEnabled()", "bad argument #1 to 'isPointerEnabled' (number expected, got no value)"},
    };
    // One runFailing per case; the stack is cleared after each call, so one case cannot leak
    // values into the next.
    for (const Case& c : cases) EXPECT_NE(runFailing(c.code).find(c.message), std::string::npos) << c.code;
    // Nothing was bound or registered on the way: a frame reports no event.
    frame(16);
    // The table is still empty after a frame, so none of the rejected calls left a binding or a
    // registration behind.
    EXPECT_TRUE(game->input().eventTable().empty());
    // A number written as a numeric text is a number, and a controller may
    // be left out.
    run("GameManager.bindButtonEvent('3', 'Keyboard', '57') GameManager.bindMultiAxisEvent(4, {{'Mouse', '0'}})");
    // The frame runs as it does before the empty check above, so both checks read the table in the
    // same state. Only event 3 is checked; event 4 from the multi-axis call is not.
    frame(16);
    // The text '3' was taken as event number 3 and gave exactly one entry.
    EXPECT_EQ(game->input().eventTable().count(3), 1u);
}

// The client makes a command byte of a letter plus the remote: a remote
// number outside 0 to 4 is refused before it reaches the client (mended:
// 1e10 made an int overflow there).
TEST_F(GameManagerLua, RemoteNumbersAreArgumentErrorsOutsideZeroToFour) {
    // Three functions times five remote texts makes fifteen failing calls. "0/0" is NaN and "-1/0"
    // is minus infinity, so a non-finite value must be refused as well as a large one.
    for (const char* function : {"startRumbleMotor", "enablePointer", "isPointerEnabled"})
        for (const char* remote : {"1e10", "-1", "5", "0/0", "-1/0"}) {
            // For example: GameManager.startRumbleMotor(1e10, true). isPointerEnabled also gets
            // the extra true, but the check on argument #1 comes first.
            const std::string code = std::string("GameManager.") + function + "(" + remote + ", true)";
            EXPECT_NE(runFailing(code).find(std::string("bad argument #1 to '") + function +
                                            "' (remote number out of range (0 to 4))"),
                      std::string::npos)
                << code;
        }
    // 0 and 4 are the two ends of the accepted range, and both reach the client.
    run("GameManager.enablePointer(0, true) GameManager.enablePointer(4, false)");
    // Only the two in-range calls reached the client.
    EXPECT_EQ(calls, (std::vector<std::string>{"wiiEnablePointer 0 on", "wiiEnablePointer 4 off"}));
}

// The fixture gives the input only a fake keyboard and mouse, and RecordingServices reports 0
// remotes. The answers expected are: a valid keyboard, no Sixaxis or Wiimote, no board, a battery
// level of 0, and no pointer on remote 0.
TEST_F(GameManagerLua, DevicesAndWiiBoardAnswers) {
    EXPECT_EQ(text("GameManager.isDeviceDataValid('Keyboard', 0)"), "true");
    EXPECT_EQ(text("GameManager.isDeviceDataValid('Sixaxis', 0)"), "false");
    EXPECT_EQ(text("GameManager.isDeviceDataValid('Wiimote', 0)"), "false");
    EXPECT_EQ(text("GameManager.isWiiboardConnected()"), "false");
    EXPECT_EQ(text("GameManager.isWiiboardLoaded()"), "false");
    EXPECT_EQ(number("GameManager.getWiiboardBatteryLevel()"), 0);
    EXPECT_EQ(text("GameManager.isPointerEnabled(0)"), "false");
}

TEST_F(GameManagerLua, WaitYieldsToTheEngineAndReturnsWhatItPasses) {
    // The thread is registered after start-up. The first frame only adds it to the list. The
    // second frame starts it, and it yields at the first wait. The 25 ms frame resumes it, and the
    // second wait returns 0.025, the frame time, not the 1 passed to wait.
    run(R"(
        got = nil
        GameManager.registerThread(GameManager.newThread(function()
            GameManager.wait(1)
            got = GameManager.wait(1)
        end), "AtEachFrame"))");
    frame(16);
    frame(16);
    frame(25);
    EXPECT_NEAR(number("got"), 0.025, 1e-6);
    // tostring of a function includes its address, so equal texts mean wait is the very function
    // coroutine.yield.
    EXPECT_TRUE(text("GameManager.wait") == text("coroutine.yield"));
}

TEST_F(GameManagerLua, FrameStatsPointToTheLiveCopy) {
    // The value is written on the C++ side before any script call, so a script can only see it
    // through a live handle.
    game->frameStats().triangleCount = 123;
    run("a, b = GameManager.frameStats(), GameManager.frameStats()");
    EXPECT_EQ(text("type(a)"), "userdata");
    // a ends at index -2 and b at -1.
    lua_getfield(L, LUA_GLOBALSINDEX, "a");
    lua_getfield(L, LUA_GLOBALSINDEX, "b");
    using Stats = Ogre::RenderTarget::FrameStats;
    // The userdata holds the address of game->frameStats() itself, so scripts read the live
    // values, including the 123 written above.
    EXPECT_EQ(bindings::luaToObject<Stats>(L, -1), &game->frameStats());
    // Two separate calls give the same pointer, so each call does not make its own copy.
    EXPECT_EQ(bindings::luaToObject<Stats>(L, -2), bindings::luaToObject<Stats>(L, -1));
    // The two pushed values are popped by clearing the stack, which is balanced again before the
    // next run.
    lua_settop(L, 0);
    // The globals are cleared so they stop holding the userdata after this test.
    run("a, b = nil, nil");
}

}  // namespace
}  // namespace qv::game::test
