#include "Quivrance/Game/GameManager.h"

#include <iostream>
#include <thread>

#include <OGRE/OgreCompositorChain.h>
#include <OGRE/OgreCompositorInstance.h>
#include <OGRE/OgreCompositorManager.h>
#include <OGRE/OgreCompositionTargetPass.h>
#include <OGRE/OgreCompositionTechnique.h>
#include <OGRE/OgreException.h>
#include <OGRE/OgreRenderSystem.h>
#include <OGRE/OgreRenderWindow.h>
#include <OGRE/OgreResourceGroupManager.h>
#include <OGRE/OgreRoot.h>
#include <OGRE/OgreViewport.h>

#include "OgreChanges/PausableTimer.h"
#include "Quivrance/Core/BackgroundThreads.h"
#include "Quivrance/Core/ConfigValues.h"
#include "Quivrance/Core/EditorLinkManager.h"
#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Core/LoadingScreenPulse.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Core/ScriptLoopGuard.h"
#include "Quivrance/Game/GameServices.h"
#include "Quivrance/Game/IntroInterface.h"
#include "Quivrance/Game/LoadingManager.h"
#include "Quivrance/Game/OgreFrameDriver.h"
#include "Quivrance/Core/RenderLock.h"
#include "Quivrance/Game/MyListener.h"
#include "Quivrance/Game/WindowMessages.h"

namespace qv::game {

namespace {

core::LuaManager& luaManager() { return *core::Manager<core::LuaManager>::getInstance(); }

// "The game ends on OGRE's I/O exception "Disc Ejection" from bink read error".
std::string ioExceptionEndText(const Ogre::IOException& error) {
    const std::string& source = error.getSource();
    return core::oneReportLine("The game ends on OGRE's I/O exception \"" + error.getDescription() + "\"" +
                               (source.empty() ? std::string() : " from " + source));
}

// Gives the loading-screen and intro threads the processor between the
// loop's phases while one of them runs.
void yieldProcessor() {
    if (core::backgroundThreadsRunning())
        std::this_thread::yield();
}

bool loadingScreenPlaying() {
    auto* implementation = core::Manager<LoadingManager>::getInstance()->implementation();
    return implementation && implementation->isPlaying();
}

}  // namespace

GameManager::GameManager() : mThreads(mInput), mRoot(Ogre::Root::getSingletonPtr()) {
    mResourceListener = std::make_unique<MyListener>();
    if (auto* groups = Ogre::ResourceGroupManager::getSingletonPtr())
        groups->addResourceGroupListener(mResourceListener.get());
    mExternalWindowHandle = core::configWholeNumber("_winId");
    // No ticks at all (0) or one at every frame (a negative period) is never
    // what a game means: its range refuses such a value, naming the key.
    const int tickFrequency = core::configWholeNumber("tickFrequency");
    mThreads.setTickPeriod(static_cast<float>(1.0 / static_cast<double>(tickFrequency)));
    if (mRoot)
        mFrameDriver = std::make_unique<OgreFrameDriver>(*mRoot);
}

void GameManager::setIntro(IntroInterface* intro) { mIntro.reset(intro); }

GameManager::~GameManager() {
    if (auto* groups = Ogre::ResourceGroupManager::getSingletonPtr())
        groups->removeResourceGroupListener(mResourceListener.get());
}

void GameManager::notify(core::Statistics& statistics) {
    core::Statistics::Entry& root = statistics.child("Quivrance");
    root.child("AtEachTick threads") = core::Statistics::Entry(
        static_cast<uint32_t>(mThreads.atEachTickCount()), core::Statistics::UNIT_NUMBER, true);
    root.child("AtEachFrame threads") = core::Statistics::Entry(
        static_cast<uint32_t>(mThreads.atEachFrameCount()), core::Statistics::UNIT_NUMBER, true);
    root.child("InputThreads") = core::Statistics::Entry(
        static_cast<uint32_t>(mThreads.inputThreadCount()), core::Statistics::UNIT_NUMBER, true);
}

bool GameManager::release() {
    mThreads.release();
    return true;
}

float GameManager::frameSeconds(uint32_t last, uint32_t now) {
    const float dt = static_cast<float>(now - last) / 1000.0f;
    return dt > 0.2f ? 1.0f / 30.0f : dt;
}

void GameManager::readPacing() {
    // Frame lengths are their inverses: their ranges keep them above 0.
    const int expectedFPS = core::configWholeNumber("expectedFPS");
    const int criticalFPS = core::configWholeNumber("criticalFPS");
    mExpectedPeriod = 1.0f / static_cast<float>(expectedFPS);
    mCriticalPeriod = 1.0f / static_cast<float>(criticalFPS);
    mGcSteps = core::configWholeNumber("gcSteps");
    mPlayIntro = core::configSwitch("playIntro");
}

void GameManager::startUp() {
    core::LuaManager& lua = luaManager();
    const int controllers = core::configWholeNumber("nbAllowedControllers");
    core::configWholeNumber("nbAllowedPS3Controllers");  // read, not used
    readPacing();

    setupRenderWindow();
    if (mRoot && mRoot->getRenderSystem())
        mRoot->getRenderSystem()->_initRenderTargets();
    mClockStats.reset(ogre::gameTimer().getMilliseconds());
    if (mRoot)
        mRoot->clearEventTimes();
    if (mFrameDriver)
        mFrameDriver->clearEventTimes();

    if (mPlayIntro && mIntro)
        mIntro->start();
    // The intro plays on while the start-up goes on: this thread, which alone
    // draws, shows the intro's newest frame between the steps (and long steps
    // such as package links do between their own).
    const auto showIntro = [] { core::keepLoadingScreenMoving(); };

    setupInput();
    mInput.setupWiimotes(controllers);
    mInput.setupSixaxisStates();
    showIntro();

    setupArchive();
    showIntro();
    setupDefaultCamera();
    setMouseArea();
    showIntro();

    GameServices& services = gameServices();
    services.createMovieManager();
    showIntro();
    services.createSaveSlots();
    showIntro();

    lua.pushGlobals();  // the scripts' layer
    mGameStarted = true;
    startGame();
    showIntro();

    mLastMilliseconds = ogre::gameTimer().getMilliseconds();

    // The intro's frames are presented by this thread while it asks.
    if (mPlayIntro && mIntro) {
        while (!mIntro->isFinished())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        mIntro.reset();
    }
}

void GameManager::startGame() {
    const bool useMainStructure = core::configSwitch("useMainStructure");
    const bool startInPause = core::configSwitch("startInPause");
    if (startInPause)
        return;
    if (useMainStructure)
        gameServices().startMainStruct();
    else
        gameServices().startMainScriptFunction();
}

void GameManager::run() {
    try {
        startUp();
        while (runFrame()) {
        }
    } catch (const Ogre::IOException& error) {
        // An archive or a video that cannot be read ends the game as its
        // end; said with what OGRE's exception names, since the game would
        // otherwise close without a word. An exit asked for while an index
        // loads ends the game the same way, as asked: nothing to say then.
        if (!core::exitRequested()) std::cerr << ioExceptionEndText(error) << std::endl;
    }
}


bool GameManager::runFrame() {
    if (core::exitRequested())
        return false;
    core::ScriptLoopGuard::newFrame();
    if (mResetRequested) {
        mResetRequested = false;
        restartMain();
    }

    const uint32_t now = ogre::gameTimer().getMilliseconds();
    const float dt = frameSeconds(mLastMilliseconds, now);
    mLastMilliseconds = now;

    pumpWindowMessages(mWindow, *this);
    // Whatever the archive, what the game queued for the editor leaves and
    // what the editor sent arrives once per frame.
    if (auto* editorLink = core::Manager<core::MessageManager>::peekInstance())
        editorLink->framePump();
    GameServices& services = gameServices();
    services.updateMovies(dt);
    services.updateInteractions(dt);
    yieldProcessor();

    if (!mInputPaused) {
        mInput.update();
        mThreads.dispatchButtonEvents(dt);
        mThreads.dispatchMultiAxisEvents(dt);
        mThreads.dispatchTicksAndFrames(dt);
    }
    yieldProcessor();

    if (!loadingScreenPlaying()) {
        services.updateVideos();
        {
            std::lock_guard<std::recursive_mutex> guard(core::renderLock());
            if (core::videoRefreshRequested()) {
                services.pauseAllVideos();
                core::setVideoRefreshRequested(false);
            }
        }
        yieldProcessor();
        renderFrame(dt);
    }
    yieldProcessor();

    paceGarbageCollector(dt);
    yieldProcessor();
    return true;
}

void GameManager::renderFrame(float dt) {
    std::lock_guard<std::recursive_mutex> guard(core::renderLock());
    if (mFrameDriver) {
        bool carryOn = true;
        if (!mDeviceLost && !mFrameDriver->frameStarted()) {
            core::requestExit();
            carryOn = false;
        }
        if (carryOn && mFrameDriver->updateRenderTargets() && !mFrameDriver->frameEnded())
            core::requestExit();
    }
    collectFrameStats();
    gameServices().updateSound(dt);
}

void GameManager::paceGarbageCollector(float dt) {
    lua_State* L = luaManager().getMainState();
    if (dt < mExpectedPeriod) {
        lua_gc(L, LUA_GCCOLLECT, 0);
        gameServices().unlinkUnreferencedPackages();
    } else if (dt >= mCriticalPeriod) {
        lua_gc(L, LUA_GCSTEP, mGcSteps);
    } else {
        const int64_t budget = static_cast<int64_t>((mCriticalPeriod - dt) * 1000000.0f);
        int64_t spent = 0;
        int finished = 0;
        ogre::PausableTimer& timer = ogre::gameTimer();
        while (finished != 1 && spent < budget) {
            const uint32_t t0 = timer.getMicroseconds();
            finished = lua_gc(L, LUA_GCSTEP, mGcSteps);
            spent += static_cast<uint32_t>(timer.getMicroseconds() - t0);
        }
    }
}

void GameManager::exit() {
    if (mIntro) {
        mIntro->stop();
        mIntro->waitUntilFinished();
    }
    core::requestExit();
}

void GameManager::collectFrameStats() {
    if (!mWindow)
        return;
    mClockStats.frameDrawn(ogre::gameTimer().getMilliseconds());
    mFrameStats = mWindow->getStatistics();
    mClockStats.copyInto(mFrameStats);
    Ogre::Viewport* viewport = mWindow->getNumViewports() > 0 ? mWindow->getViewport(0) : nullptr;
    const bool drawn = mViewportDrawn.takeDrawn(viewport);
    if (mWindow->getName() != "Quivrance/Game" || !viewport)
        return;
    auto* compositors = Ogre::CompositorManager::getSingletonPtr();
    if (!compositors || !compositors->hasCompositorChain(viewport))
        return;
    Ogre::CompositorChain* chain = compositors->getCompositorChain(viewport);
    // Targets rendered only once count in the first frame that draws the
    // viewport after their compositor is enabled, then no more. A frame that
    // did not draw it (the window hidden or covered) rendered none of them:
    // they still count when it is drawn. A compositor disabled and enabled
    // again renders them again: the set is rebuilt from the enabled
    // compositors each frame.
    decltype(mRenderedOnceTargets) renderedOnce;
    for (Ogre::CompositorInstance* instance : chain->getCompositorInstances()) {
        if (!instance->getEnabled() || !instance->getTechnique())
            continue;
        for (Ogre::CompositionTargetPass* pass : instance->getTechnique()->getTargetPasses()) {
            if (pass->getOnlyInitial()) {
                const auto key = std::make_pair(instance, pass);
                if (mRenderedOnceTargets.count(key)) {
                    renderedOnce.insert(key);
                    continue;
                }
                if (!drawn)
                    continue;
                renderedOnce.insert(key);
            }
            Ogre::RenderTarget* target = instance->getRenderTarget(pass->getOutputName());
            if (!target)
                continue;
            mFrameStats.triangleCount += target->getStatistics().triangleCount;
            mFrameStats.batchCount += target->getStatistics().batchCount;
        }
    }
    mRenderedOnceTargets = std::move(renderedOnce);
}

void GameManager::windowResized(Ogre::RenderWindow*) { setMouseArea(); }

void GameManager::windowClosed(Ogre::RenderWindow*) { core::requestExit(); }

}  // namespace qv::game
