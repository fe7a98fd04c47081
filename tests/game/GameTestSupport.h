/*
 * A GameManager built per test without a renderer. The game timer reads the fixture's clockMicros,
 * so frame(ms) advances time by an exact amount and runs one runFrame. Calls into other subsystems
 * go through RecordingServices, which appends a name to the fixture's calls vector. Input comes
 * from fake OIS devices whose state the test sets directly. Lua runs on the single process-wide
 * LuaManager: helpers run chunks on its main state, read results back through a global, and clear
 * the stack after each chunk.
 */
#pragma once
// A game manager without OGRE, driven frame by frame: the game clock is a
// manual one, the subsystems the loop calls are recorded, and keyboard and
// mouse are fake OIS devices the test presses by hand.
#include <gtest/gtest.h>

#include <OIS.h>

#include <string>
#include <vector>

#include "OgreChanges/PausableTimer.h"
#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Game/GameManager.h"
#include "Quivrance/Game/GameServices.h"
#include "Quivrance/Game/LoadingManager.h"

namespace qv::game::test {

// Key states live in mDown and change only through set(). capture() counts how many times the
// device was polled.
class FakeKeyboard : public OIS::Keyboard {
public:
    FakeKeyboard() : OIS::Keyboard("fake", false, 0, nullptr) {}
    // Masking with 0xFF keeps any KeyCode inside the 256-entry array; set() does no masking, so
    // its key must already be 0 to 255.
    bool isKeyDown(OIS::KeyCode key) const override { return mDown[key & 0xFF]; }
    const std::string& getAsString(OIS::KeyCode) override { return mText; }
    void copyKeyStates(char keys[256]) const override {
        for (int i = 0; i < 256; ++i) keys[i] = mDown[i];
    }
    void setBuffered(bool) override {}
    void capture() override { ++captures; }
    OIS::Interface* queryInterface(OIS::Interface::IType) override { return nullptr; }
    void _initialize() override {}

    void set(int key, bool down) { mDown[key] = down; }
    int captures = 0;

private:
    bool mDown[256] = {};
    std::string mText;
};

// state() gives tests write access to the OIS mouse state; SetUp sets its 800 by 600 area there.
class FakeMouse : public OIS::Mouse {
public:
    FakeMouse() : OIS::Mouse("fake", true, 0, nullptr) {}
    void setBuffered(bool) override {}
    void capture() override {}
    OIS::Interface* queryInterface(OIS::Interface::IType) override { return nullptr; }
    void _initialize() override {}
    OIS::MouseState& state() { return mState; }
};

// Records every call into the other subsystems, in order.
class RecordingServices : public GameServices {
public:
    // calls is held by reference, so the vector, owned by the fixture or the test, must outlive
    // these services.
    explicit RecordingServices(std::vector<std::string>& calls) : calls(calls) {}
    std::vector<std::string>& calls;
    // movieManager is returned by movieManagerCreated, and remotes by wiiRemoteCount; a test
    // changes them through the fixture's recording pointer.
    bool movieManager = true;
    int remotes = 0;

    void add(const std::string& call) { calls.push_back(call); }
    // With packed false, the record is just type and path, for example "installArchive
    // FileSystemWithXMLFat index.xml".
    void installArchive(const std::string& type, const std::string& path, bool packed) override {
        add("installArchive " + type + " " + path + (packed ? " packed" : ""));
    }
    void setupDefaultCamera() override { add("setupDefaultCamera"); }
    void createMovieManager() override { add("createMovieManager"); }
    void createSaveSlots() override { add("createSaveSlots"); }
    void startMainStruct() override { add("startMainStruct"); }
    // Runs the global main if one is defined. An error is reported as a test failure and popped; a
    // non-function value is popped too, so the stack ends balanced on every path.
    void startMainScriptFunction() override {
        add("startMainScriptFunction");
        // Stand in for the script function "main": run the global main.
        lua_State* L = core::Manager<core::LuaManager>::getInstance()->getMainState();
        lua_getfield(L, LUA_GLOBALSINDEX, "main");
        if (lua_isfunction(L, -1)) {
            if (lua_pcall(L, 0, 0, 0) != 0) {
                ADD_FAILURE() << core::luaToString(L, -1);
                lua_pop(L, 1);
            }
        } else {
            lua_pop(L, 1);
        }
    }
    void updateMovies(float) override { add("updateMovies"); }
    void updateInteractions(float) override { add("updateInteractions"); }
    void updateVideos() override { add("updateVideos"); }
    void updateSound(float) override { add("updateSound"); }
    void unlinkUnreferencedPackages() override { add("unlinkUnreferencedPackages"); }
    // Each paired setter records one of two names chosen by its flag, so tests can count pauses
    // and resumes apart.
    void setPhysicsPaused(bool paused) override { add(paused ? "pausePhysics" : "resumePhysics"); }
    bool movieManagerCreated() override { return movieManager; }
    void pauseAllMovies() override { add("pauseAllMovies"); }
    void resumeAllMovies() override { add("resumeAllMovies"); }
    void pauseDialogsPlayListsAndStopSounds() override { add("pauseSounds"); }
    void resumeDialogsPlayListsAndSounds() override { add("resumeSounds"); }
    void pauseParticleEmitters() override { add("pauseParticleEmitters"); }
    void resumeParticleEmitters() override { add("resumeParticleEmitters"); }
    void pauseCutScenes() override { add("pauseCutScenes"); }
    void resumeCutScenes() override { add("resumeCutScenes"); }
    void setVisualsPaused(bool paused) override { add(paused ? "pauseVisuals" : "resumeVisuals"); }
    void pauseAllVideos() override { add("pauseAllVideos"); }
    void resumeAllVideos() override { add("resumeAllVideos"); }
    void setStructLinkFunctionsEnabled(bool enabled) override { add(enabled ? "structLinksOn" : "structLinksOff"); }
    void unlinkAllResourceTypes() override { add("unlinkAllResourceTypes"); }
    void resetSubsystemsPass() override { add("resetSubsystemsPass"); }
    void initialiseWii(int remoteCount) override { add("initialiseWii " + std::to_string(remoteCount)); }
    int wiiRemoteCount() override { return remotes; }
    void wiiEnablePointer(int remote, bool on) override {
        add("wiiEnablePointer " + std::to_string(remote) + (on ? " on" : " off"));
    }
};

// One Lua manager for the process; the Lua classes registered once.
inline core::LuaManager& lua() {
    // The LuaManager singleton outlives each test, so the static flag registers the Lua classes
    // only on the first call in the process.
    static bool registered = false;
    core::LuaManager& manager = *core::Manager<core::LuaManager>::getInstance();
    if (!registered) {
        registered = true;
        GameManager::registerLuaClass();
        LoadingManager::registerLuaClass();
    }
    return manager;
}

class GameLoopFixture : public ::testing::Test {
protected:
    // Extra Lua run before the game manager exists (config, main).
    virtual std::string startScript() { return ""; }

    // Order matters: the time source and config come first, services are installed before
    // getInstance, devices are given to the input after startUp, and calls is cleared last.
    void SetUp() override {
        L = lua().getMainState();
        // The lambda captures this. TearDown restores the steady clock so the timer does not call
        // into a fixture that no longer exists.
        ogre::gameTimer().setTimeSource([this] { return clockMicros; });
        // tickFrequency and the subclass script (which defines main) must exist before startUp,
        // which reads the config and calls startMainScriptFunction.
        run("config = { tickFrequency = 30 }\n" + startScript());
        auto services = std::make_unique<RecordingServices>(calls);
        // The fixture keeps only a raw pointer; ownership passes to setGameServices, and
        // TearDown's setGameServices(nullptr) ends it.
        recording = services.get();
        setGameServices(std::move(services));
        game = core::Manager<GameManager>::getInstance();
        game->startUp();
        game->input().useDevices(&keyboard, &mouse);
        mouse.state().width = 800;
        mouse.state().height = 600;
        // Start-up's own calls are dropped, so a test's calls hold only what it caused.
        calls.clear();
    }

    // Undoes SetUp: the manager goes first, then the global layer pushed at start-up, the
    // LoadingManager, the services and the time source.
    void TearDown() override {
        game->release();
        delete game;
        lua().popGlobals();
        delete core::Manager<LoadingManager>::peekInstance();  // next test: a fresh default
        setGameServices(nullptr);
        ogre::gameTimer().setTimeSource(&ogre::PausableTimer::steadyMicroseconds);
        run("config = nil; main = nil");
    }

    // Runs Lua in the main thread; fails the test on an error.
    void run(const std::string& code) {
        // A non-zero result leaves the error message on top of the stack; settop(0) then drops it
        // along with any returned values.
        if (core::runChunk("test", code, L)) {
            ADD_FAILURE() << core::luaToString(L, -1);
            lua_pop(L, 1);
        }
        lua_settop(L, 0);
    }
    // Runs Lua expected to fail; returns the error message.
    std::string runFailing(const std::string& code) {
        std::string message;
        if (core::runChunk("test", code, L))
            message = core::luaToString(L, -1);
        else
            ADD_FAILURE() << "no error from: " << code;
        lua_settop(L, 0);
        return message;
    }
    double number(const std::string& expression) {
        // The value goes through the global __result, so an expression such as "#frames" or
        // "collectgarbage('count')" can be read. lua_tonumber gives 0 for a value that is not a
        // number.
        run("__result = " + expression);
        lua_getfield(L, LUA_GLOBALSINDEX, "__result");
        const double value = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return value;
    }
    std::string text(const std::string& expression) {
        // tostring runs in Lua, so nil, booleans and functions come back as text such as "false".
        run("__result = tostring(" + expression + ")");
        lua_getfield(L, LUA_GLOBALSINDEX, "__result");
        const std::string value = core::luaToString(L, -1);
        lua_pop(L, 1);
        return value;
    }
    // Advances the game clock by ms and runs one frame.
    bool frame(double ms) {
        // Milliseconds become whole microseconds by truncation: 1000.0 / 60 adds 16666 µs, so six
        // such frames add 99996 µs.
        clockMicros += static_cast<int64_t>(ms * 1000.0);
        // Returns runFrame's answer, which the tests expect to be false once an exit is requested.
        return game->runFrame();
    }
    int count(const std::string& call) const {
        int n = 0;
        // The bool comparison adds 0 or 1 for each recorded call equal to the name.
        for (const auto& c : calls) n += c == call;
        return n;
    }
    // Entries of __threadsTable__ (base or reset layer, whichever is visible).
    int threadTableSize() {
        lua_getfield(L, LUA_GLOBALSINDEX, "__threadsTable__");
        int n = 0;
        lua_pushnil(L);
        // lua_next visits every key, not only the array part, so hash entries are counted too;
        // each value is popped and the key is kept for the next step.
        while (lua_next(L, -2)) {
            ++n;
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        return n;
    }

    lua_State* L = nullptr;
    // The clock starts at one second (1000000 µs) and advances only through frame().
    int64_t clockMicros = 1000000;
    std::vector<std::string> calls;
    RecordingServices* recording = nullptr;
    GameManager* game = nullptr;
    FakeKeyboard keyboard;
    FakeMouse mouse;
};

}  // namespace qv::game::test
