/*
 * Tests how the game manager handles a script pause, an input pause, device loss and reset, driven
 * through Lua by the loop fixture. The start script counts calls to main in starts and registers a
 * per-frame thread that counts frames in frameCount. The fixture records subsystem calls in calls,
 * which the tests compare against the fan-out lists below.
 */
#include "GameTestSupport.h"
#include "Platform/DeviceEvents.h"
#include "Quivrance/Game/OgreRenderSystemListener.h"
#include "Quivrance/Core/RenderLock.h"

namespace qv::game::test {
namespace {

class PauseReset : public GameLoopFixture {
protected:
    // starts is used to see whether a reset ran main again, and frameCount to see whether
    // per-frame threads were dispatched.
    std::string startScript() override {
        return R"(
            starts = 0
            frameCount = 0
            function main()
                starts = starts + 1
                GameManager.registerThread(GameManager.newThread(function()
                    while true do GameManager.wait(); frameCount = frameCount + 1 end
                end), "AtEachFrame")
            end)";
    }
    // The exact order in which a game pause reaches the subsystems. resumeCalls mirrors it.
    const std::vector<std::string> pauseCalls = {"pausePhysics",          "pauseAllMovies", "pauseSounds",
                                                  "pauseParticleEmitters", "pauseCutScenes", "pauseVisuals",
                                                  "pauseAllVideos"};
    const std::vector<std::string> resumeCalls = {"resumePhysics",          "resumeAllMovies", "resumeSounds",
                                                   "resumeParticleEmitters", "resumeCutScenes", "resumeVisuals",
                                                   "resumeAllVideos"};
};

TEST_F(PauseReset, GamePauseFansOutOnceAndOneResumeUndoesIt) {
    // The second pauseGame adds no calls, so the list holds the fan-out once.
    run("GameManager.pauseGame() GameManager.pauseGame()");
    EXPECT_EQ(calls, pauseCalls);
    EXPECT_TRUE(game->isGamePaused());
    calls.clear();
    run("GameManager.resumeGame()");
    EXPECT_EQ(calls, resumeCalls);
    EXPECT_FALSE(game->isGamePaused());
    // The game pause stops neither the clock nor the thread dispatch.
    frame(16);
    run("GameManager.pauseGame()");
    // As in the input-pause test, two frames give a count of one, so the game pause did not hold
    // back the second frame.
    frame(16);
    EXPECT_EQ(number("frameCount"), 1);
}

// A manager that was never started keeps only the paused flag and reaches no subsystem.
TEST_F(PauseReset, GamePauseBeforeTheStartOnlySetsTheFlag) {
    GameManager early;  // not started
    early.pauseGame();
    early.resumeGame();
    EXPECT_FALSE(early.isGamePaused());
    EXPECT_TRUE(calls.empty());
}

TEST_F(PauseReset, InputPauseStopsTheClockInputAndThreads) {
    frame(16);
    frame(16);
    EXPECT_EQ(number("frameCount"), 1);
    run("GameManager.pause(true)");
    // The capture count is zeroed after the pause, so only captures made while paused are counted.
    keyboard.captures = 0;
    const uint32_t stoppedAt = ogre::gameTimer().getMilliseconds();
    frame(500);
    frame(500);
    EXPECT_EQ(ogre::gameTimer().getMilliseconds(), stoppedAt);
    EXPECT_EQ(number("frameCount"), 1);
    EXPECT_EQ(keyboard.captures, 0);
    run("GameManager.pause(false)");
    // This thread stores what wait returns, so the first frame time after the resume can be
    // checked.
    run("lastDt = nil GameManager.registerThread(GameManager.newThread(function() while true do lastDt = GameManager.wait() end end), 'AtEachFrame')");
    frame(16);
    frame(16);
    // The first frames after the resume are ordinary ones, not the pause.
    EXPECT_EQ(number("frameCount"), 3);
    // The 1000 ms of paused frames are left out of the next frame's time.
    EXPECT_NEAR(number("lastDt"), 0.016, 1e-6);
    EXPECT_EQ(count("structLinksOff"), 1);
    EXPECT_EQ(count("structLinksOn"), 1);
}

TEST_F(PauseReset, DeviceLossPausesTheGameAndTheClockUntilRestored) {
    // The listener exists for the whole test while device events are raised.
    _OgreRenderSystemListener listener;
    frame(16);
    calls.clear();
    platform::raiseDeviceEvent("DeviceLost");
    EXPECT_TRUE(game->isDeviceLost());
    EXPECT_TRUE(game->isGamePaused());
    EXPECT_EQ(calls, pauseCalls);
    EXPECT_FALSE(game->input().hasMouse());
    const uint32_t lostAt = ogre::gameTimer().getMilliseconds();
    frame(300);
    EXPECT_EQ(ogre::gameTimer().getMilliseconds(), lostAt);
    calls.clear();
    platform::raiseDeviceEvent("DeviceRestored");
    EXPECT_FALSE(game->isDeviceLost());
    EXPECT_FALSE(game->isGamePaused());
    EXPECT_EQ(calls, resumeCalls);
    frame(16);
    // The 300 ms of the loss are left out, so the clock goes on from where it stopped.
    EXPECT_EQ(ogre::gameTimer().getMilliseconds(), lostAt + 16);
}

// When the script has already paused the game, a loss adds no fan-out. The restore resumes only
// the videos and requests a refresh. The next frame updates and re-pauses the videos once and
// clears the request.
TEST_F(PauseReset, DeviceLossWhileScriptPausedRefreshesVideosOnceAndStaysPaused) {
    _OgreRenderSystemListener listener;
    run("GameManager.pauseGame()");
    calls.clear();
    platform::raiseDeviceEvent("DeviceLost");
    EXPECT_TRUE(calls.empty());
    platform::raiseDeviceEvent("DeviceRestored");
    EXPECT_EQ(calls, std::vector<std::string>{"resumeAllVideos"});
    EXPECT_TRUE(game->isGamePaused());
    EXPECT_TRUE(core::videoRefreshRequested());
    calls.clear();
    frame(16);
    EXPECT_EQ(count("updateVideos"), 1);
    EXPECT_EQ(count("pauseAllVideos"), 1);
    EXPECT_FALSE(core::videoRefreshRequested());
    // Raised again without a loss in between: nothing.
    calls.clear();
    platform::raiseDeviceEvent("DeviceRestored");
    EXPECT_TRUE(calls.empty());
}

TEST_F(PauseReset, ResetClearsScriptGlobalsReleasesThreadsAndStartsAgain) {
    frame(16);
    const int tableBefore = threadTableSize();
    // The reset is only requested here and is carried out on the next frame.
    run("leftover = 1 GameManager.resetGame('carry')");
    calls.clear();
    frame(16);
    EXPECT_FALSE(game->isResetRequested());
    EXPECT_EQ(text("leftover"), "nil");
    EXPECT_EQ(text("type(config)"), "table");
    EXPECT_EQ(text("type(GameManager)"), "table");
    EXPECT_EQ(number("starts"), 2);
    const std::vector<std::string> expected = {
        "structLinksOff", "unlinkAllResourceTypes", "pauseSounds", "resetSubsystemsPass", "resetSubsystemsPass",
        "structLinksOn", "startMainScriptFunction"};
    ASSERT_GE(calls.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + expected.size()), expected);
    // Only the new main's thread is held; the old one was released.
    EXPECT_EQ(game->threads().atEachFrameCount(), 1u);
    // The thread table is back to its size before the reset, so the old thread's entry was
    // released.
    EXPECT_EQ(threadTableSize(), tableBefore);
    EXPECT_EQ(text("GameManager.resetString()"), "carry");
    // The carried string is handed out once. The next read gives an empty string.
    EXPECT_EQ(text("GameManager.resetString()"), "");
}

TEST_F(PauseReset, TheResetStartsTheGameByTheStartUpRules) {
    struct Case {
        const char* config;
        // scriptStarts and structStarts are the numbers of script-main and struct starts the reset
        // must make under each config.
        int scriptStarts, structStarts;
    } cases[] = {
        {"config.startInPause = true", 0, 0},
        {"config.startInPause = false config.useMainStructure = true", 0, 1},
        {"config.useMainStructure = false", 1, 0},
    };
    for (const Case& c : cases) {
        run(std::string(c.config) + " GameManager.resetGame('')");
        calls.clear();
        frame(16);
        EXPECT_EQ(count("startMainScriptFunction"), c.scriptStarts) << c.config;
        EXPECT_EQ(count("startMainStruct"), c.structStarts) << c.config;
    }
}

TEST_F(PauseReset, AResetKeepsTheGamePausedAndTheLoadingScreenStopped) {
    // A reset with a non-string argument, made while the game is paused.
    run("GameManager.pauseGame() GameManager.resetGame(42)");
    frame(16);
    EXPECT_TRUE(game->isGamePaused());
    EXPECT_EQ(text("LoadingManager.isPlaying()"), "false");
    EXPECT_EQ(text("GameManager.resetString()"), "");  // non-strings give ""
}

}  // namespace
}  // namespace qv::game::test
