// The game loop for real: an OGRE window on the X display (Xvfb in CI), OIS
// reading the keyboard, frames rendered through OGRE's GL render system.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <OGRE/OgreCompositionPass.h>
#include <OGRE/OgreCompositor.h>
#include <OGRE/OgreCompositionTargetPass.h>
#include <OGRE/OgreCompositionTechnique.h>
#include <OGRE/OgreCompositorManager.h>
#include <OGRE/OgreEntity.h>
#include <OGRE/OgreFrameListener.h>
#include <OGRE/OgreRenderTargetListener.h>
#include <OGRE/OgreRenderWindow.h>
#include <OGRE/OgreRoot.h>
#include <OGRE/OgreSceneManager.h>
#include <OGRE/OgreViewport.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "OgreChanges/PausableTimer.h"
#include "Quivrance/Bindings/OgreBindings.h"
#include "Platform/DeviceEvents.h"
#include "Quivrance/Core/Core.h"
#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Entity/EntityModule.h"
#include "Quivrance/Game/GameHooks.h"
#include "Quivrance/Game/GameManager.h"
#include "Quivrance/Game/WindowMessages.h"
#include "Quivrance/Core/RenderLock.h"
#include "Quivrance/Resource/ResourceModule.h"

namespace qv::game {
namespace {

// A game archive in a fresh folder: an index whose only entry is the script
// function "main" with the given body. Returns the index path.
std::string writeArchive(const std::string& mainBody) {
    char folder[] = "/tmp/qv-game-window-XXXXXX";
    if (!mkdtemp(folder))
        return "";
    const std::string dir = folder;
    std::ofstream(dir + "/index.xml") << R"(<resources>
  <ogre><FileSystem type="flat">.</FileSystem></ogre>
  <quivrance><scriptFunction identifier="main" path="main.lua"/></quivrance>
</resources>
)";
    std::ofstream(dir + "/main.lua") << "return function()\n" << mainBody << "\nend\n";
    return dir + "/index.xml";
}

// Window, input and archive keys of the test game, run as the launcher's
// prefix chunk.
std::string gameConfig(const std::string& indexPath) {
    return "config.window_width = 320\n"
           "config.window_height = 240\n"
           "config.disableMouse = false\n"
           "config.archive_relative = false\n"
           "config.archive_path = '" + indexPath + "'\n";
}

// The globals the game module's classes defined, in the order they came.
std::string gameGlobalsInOrder;

int recordGameGlobal(lua_State* L) {
    gameGlobalsInOrder += " " + core::luaToString(L, 2);
    lua_rawset(L, 1);
    return 0;
}

// Registers the game module's classes in the current layer, recording the
// globals they define.
void registerRecordingGameClasses(lua_State* L) {
    lua_getmetatable(L, LUA_GLOBALSINDEX);
    lua_pushcfunction(L, &recordGameGlobal);
    lua_setfield(L, -2, "__newindex");
    registerLuaClasses();
    lua_pushnil(L);
    lua_setfield(L, -2, "__newindex");
    lua_pop(L, 1);
}

// Brings the engine up as the launcher does: core, resource, entity and game
// modules, then the game manager's start-up (which links and runs "main").
void bringUp(const std::string& mainBody) {
    core::initialize();
    core::configure(gameConfig(writeArchive(mainBody)), "");
    lua_State* L = core::Manager<core::LuaManager>::getInstance()->getMainState();
    bindings::registerOgreBindings(L, true);
    resource::initialize();
    entity::initialize();
    core::Manager<core::LuaManager>::getInstance()->pushGlobals();  // the game layer
    registerRecordingGameClasses(L);
}

lua_State* mainState() { return core::Manager<core::LuaManager>::getInstance()->getMainState(); }

void runLua(const std::string& code) {
    lua_State* L = mainState();
    if (core::runChunk("test", code, L)) {
        ADD_FAILURE() << core::luaToString(L, -1);
        lua_pop(L, 1);
    }
    lua_settop(L, 0);
}

bool luaTrue(const std::string& global) {
    lua_State* L = mainState();
    lua_getfield(L, LUA_GLOBALSINDEX, global.c_str());
    const bool value = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    return value;
}

// When the engine's bring-up began; the game clock was read 100 ms before
// it, as by anything that reads it early.
std::chrono::steady_clock::time_point bringUpStart;

// The engine brought up once per process, the game started from mainBody.
GameManager& startedGame(const std::string& mainFunction) {
    static GameManager* game = nullptr;
    if (!game) {
        ogre::gameTimer().getMilliseconds();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        bringUpStart = std::chrono::steady_clock::now();
        bringUp(mainFunction);
        game = core::Manager<GameManager>::getInstance();
        game->startUp();
    }
    return *game;
}

// How long a wait for the window or the game gives up after: only a stuck
// game comes near it, a loaded machine's software GL may take seconds.
constexpr std::chrono::seconds kPatience(60);

// Runs frames until the predicate holds, the game ends or kPatience has passed.
template <class Predicate>
bool runFramesUntil(GameManager& game, Predicate done) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!game.runFrame())
            return done();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

class GameWindow : public ::testing::Test {
protected:
    void SetUp() override {
        game = &startedGame(R"(
                framesSeen = 0
                GameManager.registerThread(GameManager.newThread(function()
                    while true do GameManager.wait(); framesSeen = framesSeen + 1 end
                end), "AtEachFrame"))");
        // A test that closes the window leaves the exit flag set, and a
        // game with it set runs no more frames.
        core::clearExitRequest();
        window = game->renderWindow();
        ASSERT_NE(window, nullptr);
        window->getCustomAttribute("WINDOW", &nativeWindow);
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
    }
    void TearDown() override {
        if (display)
            XCloseDisplay(display);
    }

    GameManager* game = nullptr;
    Ogre::RenderWindow* window = nullptr;
    unsigned long nativeWindow = 0;
    Display* display = nullptr;
};

TEST_F(GameWindow, TheGameModuleRegistersItsClassesInItsOrder) {
    EXPECT_EQ(gameGlobalsInOrder, " GameManager IDEManager LoadingManager AbstractGizmo");
}

TEST_F(GameWindow, OpensTheConfiguredWindowAndRendersFrames) {
    EXPECT_EQ(window->getName(), "Quivrance/Game");
    EXPECT_EQ(window->getWidth(), 320u);
    EXPECT_EQ(window->getHeight(), 240u);
    EXPECT_FALSE(window->isFullScreen());
    EXPECT_TRUE(game->input().hasKeyboard());
    EXPECT_TRUE(game->input().hasMouse());
    struct Counter : Ogre::FrameListener {
        int started = 0, ended = 0;
        float time = 0;
        bool frameStarted(const Ogre::FrameEvent& e) override { ++started; time += e.timeSinceLastFrame; return true; }
        bool frameEnded(const Ogre::FrameEvent&) override { ++ended; return true; }
    } counter;
    Ogre::Root::getSingleton().addFrameListener(&counter);
    lua_State* L = mainState();
    // The script's count runs from the game's start: five more frames.
    const auto framesSeen = [&] {
        lua_getfield(L, LUA_GLOBALSINDEX, "framesSeen");
        const double frames = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return frames;
    };
    const double before = framesSeen();
    EXPECT_TRUE(runFramesUntil(*game, [&] { return framesSeen() >= before + 5; }));
    Ogre::Root::getSingleton().removeFrameListener(&counter);
    // OGRE's frame listeners ran every frame, timed by the game clock.
    EXPECT_GE(counter.started, 5);
    EXPECT_EQ(counter.ended, counter.started);
    EXPECT_GT(counter.time, 0.0f);
}

// The game clock counts from OGRE's initialisation in the core's set-up, as
// Root's timer does, not from its first reading.
TEST_F(GameWindow, TheGameClockCountsFromOgresInitialisation) {
    ogre::gameTimer().setPaused(true);
    const auto sinceBringUp = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now() - bringUpStart).count();
    const auto clock = ogre::gameTimer().getMilliseconds();
    ogre::gameTimer().setPaused(false);
    EXPECT_LE(clock, sinceBringUp);
}

TEST_F(GameWindow, ScriptsReadTheGameClockAndTheLiveFrameStatistics) {
    game->runFrame();
    runLua(R"(
        timer = Root.getSingletonPtr():getTimer()
        GameManager.pause(true)
        clockBefore = timer:getMilliseconds())");
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    runLua(R"(
        clockPaused = timer:getMilliseconds()
        GameManager.pause(false)
        stats = GameManager.frameStats()
        sameStats = stats.batchCount == GameManager.frameStats().batchCount
        statsRead = type(stats.triangleCount) == "number")");
    lua_State* L = mainState();
    lua_getfield(L, LUA_GLOBALSINDEX, "clockBefore");
    lua_getfield(L, LUA_GLOBALSINDEX, "clockPaused");
    // Paused for 60 ms, the script's clock stood still.
    EXPECT_EQ(lua_tointeger(L, -1) - lua_tointeger(L, -2), 0);
    lua_settop(L, 0);
    EXPECT_TRUE(luaTrue("sameStats"));
    EXPECT_TRUE(luaTrue("statsRead"));
    EXPECT_FALSE(ogre::gameTimer().isPaused());
}

// The statistics' rates and frame times come from the game clock: frames
// drawn while it is paused, however long, change none of them.
TEST_F(GameWindow, FrameStatisticsStandStillWhileTheGameClockIsPaused) {
    game->runFrame();
    const Ogre::RenderTarget::FrameStats before = game->frameStats();
    runLua("GameManager.pause(true)");
    for (int i = 0; i < 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // past OGRE's one-second rate window
        game->runFrame();
    }
    const Ogre::RenderTarget::FrameStats paused = game->frameStats();
    runLua("GameManager.pause(false)");
    EXPECT_EQ(paused.lastFPS, before.lastFPS);
    EXPECT_EQ(paused.avgFPS, before.avgFPS);
    EXPECT_EQ(paused.worstFPS, before.worstFPS);
    EXPECT_LE(paused.worstFrameTime, std::max(before.worstFrameTime, 500ul));
}

// Counts the draws of a target's viewports.
struct ViewportDraws : Ogre::RenderTargetListener {
    int count = 0;
    void postViewportUpdate(const Ogre::RenderTargetViewportEvent&) override { ++count; }
};

// Runs frames until one draws the window: another program's window on a
// shared display may cover it for a while, and a covered window is not drawn.
bool runFramesUntilDrawn(GameManager& game, Ogre::RenderWindow* window) {
    ViewportDraws draws;
    window->addListener(&draws);
    const bool drawn = runFramesUntil(game, [&] { return draws.count > 0; });
    window->removeListener(&draws);
    return drawn;
}

// A cube in the scene and a compositor chain on the window's viewport that
// has had a pass-through compositor for frames already; enableRenderOnce adds
// a compositor whose only target renders the scene once. All go with a frame,
// which leaves the game's statistics nothing of them.
class RenderOnceChain {
public:
    RenderOnceChain(GameManager& game, Ogre::Viewport* viewport)
        : mGame(game),
          mViewport(viewport),
          mScene(Ogre::Root::getSingleton().getSceneManager("default")),
          mCompositors(Ogre::CompositorManager::getSingleton()) {
        mCube = mScene->createEntity(Ogre::SceneManager::PT_CUBE);
        mScene->getRootSceneNode()->attachObject(mCube);
        mEarlier = mCompositors.create("Test/Earlier", "General");
        mEarlier->createTechnique()->getOutputTargetPass()->setInputMode(Ogre::CompositionTargetPass::IM_PREVIOUS);
        EXPECT_NE(mCompositors.addCompositor(mViewport, "Test/Earlier"), nullptr);
        mCompositors.setCompositorEnabled(mViewport, "Test/Earlier", true);
        EXPECT_TRUE(runFramesUntilDrawn(game, game.renderWindow()));
        EXPECT_TRUE(runFramesUntilDrawn(game, game.renderWindow()));
    }
    ~RenderOnceChain() {
        if (mRenderOnce) {
            mCompositors.removeCompositor(mViewport, "Test/RenderOnce");
            mCompositors.remove(mRenderOnce);
        }
        mCompositors.removeCompositor(mViewport, "Test/Earlier");
        mCompositors.remove(mEarlier);
        mScene->destroyEntity(mCube);
        mGame.runFrame();
    }
    void enableRenderOnce() {
        mRenderOnce = mCompositors.create("Test/RenderOnce", "General");
        Ogre::CompositionTechnique* technique = mRenderOnce->createTechnique();
        technique->createTextureDefinition("once")->formatList.push_back(Ogre::PF_R8G8B8A8);
        Ogre::CompositionTargetPass* once = technique->createTargetPass();
        once->setOutputName("once");
        once->setOnlyInitial(true);
        once->createPass(Ogre::CompositionPass::PT_CLEAR);
        once->createPass(Ogre::CompositionPass::PT_RENDERSCENE);
        technique->getOutputTargetPass()->setInputMode(Ogre::CompositionTargetPass::IM_PREVIOUS);
        EXPECT_NE(mCompositors.addCompositor(mViewport, "Test/RenderOnce"), nullptr);
        mCompositors.setCompositorEnabled(mViewport, "Test/RenderOnce", true);
    }

private:
    GameManager& mGame;
    Ogre::Viewport* mViewport;
    Ogre::SceneManager* mScene;
    Ogre::CompositorManager& mCompositors;
    Ogre::Entity* mCube = nullptr;
    Ogre::CompositorPtr mEarlier;
    Ogre::CompositorPtr mRenderOnce;
};

// The triangles the game counted in its last frame beyond the window's own.
long trianglesBeyondTheWindow(GameManager& game) {
    return static_cast<long>(game.frameStats().triangleCount) -
           static_cast<long>(game.renderWindow()->getStatistics().triangleCount);
}

// A compositor's target rendered only once counts in the frame statistics
// of the first frame its compositor is enabled, also when the chain has had
// other compositors for frames already, and then no more.
TEST_F(GameWindow, ARenderOnceTargetCountsInTheFirstFrameOfItsCompositor) {
    ASSERT_GT(window->getNumViewports(), 0);
    RenderOnceChain chain(*game, window->getViewport(0));
    chain.enableRenderOnce();
    ASSERT_TRUE(runFramesUntilDrawn(*game, window));
    EXPECT_EQ(trianglesBeyondTheWindow(*game), 12);  // the cube drawn into the render-once target
    ASSERT_TRUE(runFramesUntilDrawn(*game, window));
    EXPECT_EQ(trianglesBeyondTheWindow(*game), 0);
}

// A window covered by another is not drawn, nor are its compositors'
// targets: a render-once target enabled meanwhile counts in the first frame
// that draws the window again.
TEST_F(GameWindow, ARenderOnceTargetCountsWhenItsWindowIsFirstDrawnAgain) {
    ASSERT_GT(window->getNumViewports(), 0);
    RenderOnceChain chain(*game, window->getViewport(0));
    const int screen = DefaultScreen(display);
    const ::Window cover = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0,
                                               static_cast<unsigned>(DisplayWidth(display, screen)),
                                               static_cast<unsigned>(DisplayHeight(display, screen)), 0, 0, 0);
    XMapRaised(display, cover);
    XSync(display, False);
    const bool covered = runFramesUntil(*game, [&] { return !window->isActive(); });
    chain.enableRenderOnce();
    ViewportDraws draws;
    window->addListener(&draws);
    game->runFrame();
    window->removeListener(&draws);
    EXPECT_EQ(draws.count, 0);
    EXPECT_EQ(trianglesBeyondTheWindow(*game), 0);
    XDestroyWindow(display, cover);
    XSync(display, False);
    ASSERT_TRUE(covered);
    ASSERT_TRUE(runFramesUntilDrawn(*game, window));
    EXPECT_EQ(trianglesBeyondTheWindow(*game), 12);
    ASSERT_TRUE(runFramesUntilDrawn(*game, window));
    EXPECT_EQ(trianglesBeyondTheWindow(*game), 0);
}

TEST_F(GameWindow, WhileTheDeviceIsLostFramesStartNoMoreButTargetsStillUpdate) {
    struct Counter : Ogre::FrameListener {
        int started = 0, ended = 0;
        bool frameStarted(const Ogre::FrameEvent&) override { ++started; return true; }
        bool frameEnded(const Ogre::FrameEvent&) override { ++ended; return true; }
    } counter;
    Ogre::Root::getSingleton().addFrameListener(&counter);
    platform::raiseDeviceEvent("DeviceLost");
    EXPECT_TRUE(game->isGamePaused());
    EXPECT_FALSE(game->input().hasMouse());
    for (int i = 0; i < 3; ++i)
        game->runFrame();
    EXPECT_EQ(counter.started, 0);
    EXPECT_EQ(counter.ended, 3);
    platform::raiseDeviceEvent("DeviceRestored");
    EXPECT_FALSE(game->isGamePaused());
    EXPECT_TRUE(game->input().hasMouse());
    game->runFrame();
    EXPECT_EQ(counter.started, 1);
    Ogre::Root::getSingleton().removeFrameListener(&counter);
}

TEST_F(GameWindow, ARealKeyPressResumesTheBoundCoroutine) {
    runLua(R"(
        pressedState = nil
        GameManager.bindButtonEvent(11, "Keyboard", 57, 0)  -- OIS KC_SPACE
        GameManager.registerButtonEventThread(GameManager.newThread(function()
            pressedState = GameManager.wait()
        end), 11, 2))");
    XSetInputFocus(display, nativeWindow, RevertToParent, CurrentTime);
    XSync(display, False);
    for (int i = 0; i < 10; ++i)  // let the focus settle
        game->runFrame();
    const KeyCode space = XKeysymToKeycode(display, XK_space);
    XTestFakeKeyEvent(display, space, True, CurrentTime);
    XSync(display, False);
    const bool resumed = runFramesUntil(*game, [] { return luaTrue("pressedState"); });
    XTestFakeKeyEvent(display, space, False, CurrentTime);
    XSync(display, False);
    ASSERT_TRUE(resumed);
    lua_State* L = mainState();
    lua_getfield(L, LUA_GLOBALSINDEX, "pressedState");
    EXPECT_EQ(lua_tointeger(L, -1), 2);
    lua_pop(L, 1);
}

// The window's own events, pumped into a listener that records them: a
// resize reaches OGRE's metrics and the listener; an unmapped window stops
// being drawn until it is mapped again; a refused close request is not a
// close.
struct RecordingListener : WindowEventListener {
    int moved = 0, resized = 0, closing = 0, closed = 0, focus = 0;
    bool allowClose = true;
    void windowMoved(Ogre::RenderWindow*) override { ++moved; }
    void windowResized(Ogre::RenderWindow*) override { ++resized; }
    bool windowClosing(Ogre::RenderWindow*) override { ++closing; return allowClose; }
    void windowClosed(Ogre::RenderWindow*) override { ++closed; }
    void windowFocusChange(Ogre::RenderWindow*) override { ++focus; }
};

// Pumps until the predicate holds or kPatience has passed.
template <class Predicate>
bool pumpUntil(Ogre::RenderWindow* window, RecordingListener& listener, Predicate done) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        pumpWindowMessages(window, listener);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

void sendCloseRequest(Display* display, unsigned long nativeWindow) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = nativeWindow;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, nativeWindow, False, NoEventMask, &event);
    XSync(display, False);
}

TEST_F(GameWindow, WindowEventsReachOgreAndTheListener) {
    RecordingListener listener;
    pumpWindowMessages(window, listener);  // whatever the start-up left queued
    listener = RecordingListener();

    XResizeWindow(display, nativeWindow, 400, 300);
    XSync(display, False);
    EXPECT_TRUE(pumpUntil(window, listener, [&] { return listener.resized > 0; }));
    EXPECT_EQ(window->getWidth(), 400u);
    EXPECT_EQ(window->getHeight(), 300u);
    XResizeWindow(display, nativeWindow, 320, 240);
    XSync(display, False);
    EXPECT_TRUE(pumpUntil(window, listener, [&] { return window->getWidth() == 320u; }));
    EXPECT_EQ(listener.resized, 2);

    XUnmapWindow(display, nativeWindow);
    XSync(display, False);
    EXPECT_TRUE(pumpUntil(window, listener, [&] { return !window->isActive(); }));
    EXPECT_FALSE(window->isVisible());
    XMapWindow(display, nativeWindow);
    XSync(display, False);
    EXPECT_TRUE(pumpUntil(window, listener, [&] { return window->isActive() && window->isVisible(); }));
    EXPECT_GE(listener.focus, 2);

    listener.allowClose = false;
    sendCloseRequest(display, nativeWindow);
    EXPECT_TRUE(pumpUntil(window, listener, [&] { return listener.closing > 0; }));
    EXPECT_EQ(listener.closed, 0);
    EXPECT_FALSE(window->isClosed());
    EXPECT_FALSE(core::exitRequested());
}

TEST_F(GameWindow, ClosingTheWindowSetsTheExitFlag) {
    sendCloseRequest(display, nativeWindow);
    EXPECT_TRUE(runFramesUntil(*game, [] { return core::exitRequested(); }));
    EXPECT_FALSE(game->runFrame());
}

// The whole run, start-up to exit: the game's own script ends it after a
// few frames and run returns with the exit flag set (the launcher then shuts
// the modules down and ends the process with code 0).
TEST(GameRun, ExitFromTheScriptEndsTheRun) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            bringUp(R"(
                    GameManager.registerThread(GameManager.newThread(function()
                        for i = 1, 10 do GameManager.wait() end
                        GameManager.exit()
                    end), "AtEachFrame"))");
            core::Manager<GameManager>::getInstance()->run();
            std::_Exit(core::exitRequested() ? 0 : 3);  // 3: an I/O exception ended it
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace qv::game
