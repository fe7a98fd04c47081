#include "GameTestSupport.h"

#include "Quivrance/Bindings/LuaOgreObjects.h"

namespace qv::game::test {
namespace {

using GameManagerLua = GameLoopFixture;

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
        {"GameManager.isPointerEnabled(5)", "out of range"},
        // A 0/0 aspect ratio would reach the camera's frustum (mended).
        {"GameManager._windowResized(0, 0)", "bad argument #1 to '_windowResized' (window size out of range"},
        {"GameManager._windowResized(640, -1)", "bad argument #2 to '_windowResized' (window size out of range"},
        {"GameManager._windowResized(1/0, 480)", "bad argument #1"},
        {"GameManager._windowResized(0/0, 480)", "bad argument #1"},
        {"GameManager._windowResized('wide', 480)", "number expected"},
    };
    for (const Case& c : cases)
        EXPECT_NE(runFailing(c.code).find(c.message), std::string::npos) << c.code;
    // In-range bindings are accepted.
    run("GameManager.bindButtonEvent(1, 'Keyboard', 255, 0) GameManager.bindButtonEvent(1, 'Mouse', 7, 0)");
}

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
    EXPECT_TRUE(text("GameManager.wait") == text("coroutine.yield"));
}

TEST_F(GameManagerLua, FrameStatsPointToTheLiveCopy) {
    game->frameStats().triangleCount = 123;
    run("a, b = GameManager.frameStats(), GameManager.frameStats()");
    EXPECT_EQ(text("type(a)"), "userdata");
    lua_getfield(L, LUA_GLOBALSINDEX, "a");
    lua_getfield(L, LUA_GLOBALSINDEX, "b");
    using Stats = Ogre::RenderTarget::FrameStats;
    EXPECT_EQ(bindings::luaToObject<Stats>(L, -1), &game->frameStats());
    EXPECT_EQ(bindings::luaToObject<Stats>(L, -2), bindings::luaToObject<Stats>(L, -1));
    lua_settop(L, 0);
    run("a, b = nil, nil");
}

}  // namespace
}  // namespace qv::game::test
