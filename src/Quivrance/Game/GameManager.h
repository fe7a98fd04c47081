#pragma once
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include <OGRE/OgreRenderTarget.h>

#include "Quivrance/Core/LuaTypeName.h"
#include "Quivrance/Core/Manager.h"
#include "Quivrance/Game/GameClockFrameStats.h"
#include "Quivrance/Game/InputDevices.h"
#include "Quivrance/Game/LuaThreads.h"
#include "Quivrance/Game/ViewportDrawnFlag.h"
#include "Quivrance/Game/WindowMessages.h"

namespace Ogre {
class CompositionTargetPass;
class CompositorInstance;
class Root;
class RenderWindow;
class ResourceGroupListener;
}  // namespace Ogre

namespace qv::game {

class IntroInterface;
class OgreFrameDriver;

// Runs the game: finishes the start-up (window, input, archive, default
// camera, the scripts' globals layer), starts the game script and then runs
// one main-loop iteration per frame until the exit flag is set.
class GameManager : public core::Manager<GameManager>, public WindowEventListener {
public:
    GameManager();
    ~GameManager() override;

    // "Quivrance" -> "AtEachTick threads", "AtEachFrame threads", "InputThreads".
    void notify(core::Statistics& statistics) override;
    // Releases the game's Lua threads and empties the thread and binding tables.
    bool release() override;

    // Start-up then the main loop; returns when the exit flag is set or an
    // OGRE I/O exception left the loop (the launcher then shuts down).
    void run();
    // The start-up of run (tests drive the loop frame by frame after it).
    void startUp();
    // One main-loop iteration; false when the exit flag was set (nothing else
    // was done then).
    bool runFrame();
    // Frame time from two timer readings in milliseconds (wrapping at 2^32);
    // frames over 0.2 s count as 1/30 s.
    static float frameSeconds(uint32_t last, uint32_t now);

    // Stops the intro and waits for it to end, then sets the exit flag.
    void exit();

    // Reset, pause and device loss.
    void requestReset(const std::string& resetString);
    std::string takeResetString();
    void resetGame();
    void restartMain();
    void pauseGame();
    void resumeGame();
    // The Lua `pause`: timer, the struct link switch and the input pause.
    void setInputPaused(bool paused);
    void setDeviceLost(bool lost);

    bool isResetRequested() const { return mResetRequested; }
    bool isInputPaused() const { return mInputPaused; }
    bool isDeviceLost() const { return mDeviceLost; }
    bool isGamePaused() const { return mGamePaused; }
    bool isGameStarted() const { return mGameStarted; }

    // Takes ownership: the intro goes once it has played, or with the manager.
    void setIntro(IntroInterface* intro);
    IntroInterface* intro() const { return mIntro.get(); }

    InputDevices& input() { return mInput; }
    LuaThreads& threads() { return mThreads; }
    Ogre::RenderWindow* renderWindow() const { return mWindow; }
    // The game window's statistics after the last frame: the counts of the
    // window and of the effects' targets, the rates and frame times from the
    // game clock (they stand still while it is paused).
    Ogre::RenderTarget::FrameStats& frameStats() { return mFrameStats; }
    void collectFrameStats();
    int externalWindowHandle() const { return mExternalWindowHandle; }
    bool mouseEnabled() const;
    void setMouseArea();

    // Start-up steps of their own (render window, archive, default camera).
    void setupRenderWindow();
    void setupArchive();
    void setupDefaultCamera();
    void setupInput();

    // Window events.
    void windowResized(Ogre::RenderWindow* window) override;
    void windowClosed(Ogre::RenderWindow* window) override;

    static void registerLuaClass();

private:
    void readPacing();
    void startGame();
    void paceGarbageCollector(float dt);
    void renderFrame(float dt);

    InputDevices mInput;
    LuaThreads mThreads;
    std::unique_ptr<IntroInterface> mIntro;

    bool mResetRequested = false;
    bool mInputPaused = false;
    bool mDeviceLost = false;
    bool mGamePaused = false;
    bool mGameStarted = false;
    bool mPausedBeforeDeviceLoss = false;

    Ogre::Root* mRoot = nullptr;
    Ogre::RenderWindow* mWindow = nullptr;
    int mExternalWindowHandle = 0;
    std::unique_ptr<OgreFrameDriver> mFrameDriver;
    std::unique_ptr<Ogre::ResourceGroupListener> mResourceListener;

    float mExpectedPeriod = 1.0f / 85;
    float mCriticalPeriod = 1.0f / 80;
    int mGcSteps = 10;
    bool mPlayIntro = false;
    uint32_t mLastMilliseconds = 0;

    Ogre::RenderTarget::FrameStats mFrameStats{};
    GameClockFrameStats mClockStats;
    // Whether the window's viewport, with its compositor chain, was drawn
    // since the last statistics.
    ViewportDrawnFlag mViewportDrawn;
    // The render-once target passes of the enabled compositors already
    // rendered: each counts in the first frame that draws the window after
    // its compositor is enabled.
    std::set<std::pair<const Ogre::CompositorInstance*, const Ogre::CompositionTargetPass*>> mRenderedOnceTargets;
    std::string mResetString;
};

}  // namespace qv::game

QV_LUA_TYPENAME(qv::game::GameManager, "class qv::game::GameManager")
