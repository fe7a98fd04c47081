// The game pause (simulation stops, the loop keeps running), the input pause
// (input, Lua thread dispatch and the clock stop) and device loss, which
// reuses both.
#include "OgreChanges/PausableTimer.h"
#include "Quivrance/Game/GameManager.h"
#include "Quivrance/Game/GameServices.h"
#include "Quivrance/Core/RenderLock.h"

namespace qv::game {

void GameManager::pauseGame() {
    if (mGamePaused)
        return;
    if (mGameStarted) {
        GameServices& services = gameServices();
        services.setPhysicsPaused(true);
        if (services.movieManagerCreated())
            services.pauseAllMovies();
        services.pauseDialogsPlayListsAndStopSounds();
        services.pauseParticleEmitters();
        services.pauseCutScenes();
        services.setVisualsPaused(true);
        services.pauseAllVideos();
    }
    mGamePaused = true;
}

void GameManager::resumeGame() {
    if (!mGamePaused)
        return;
    if (mGameStarted) {
        GameServices& services = gameServices();
        services.setPhysicsPaused(false);
        if (services.movieManagerCreated())
            services.resumeAllMovies();
        services.resumeDialogsPlayListsAndSounds();
        services.resumeParticleEmitters();
        services.resumeCutScenes();
        services.setVisualsPaused(false);
        services.resumeAllVideos();
    }
    mGamePaused = false;
}

void GameManager::setInputPaused(bool paused) {
    ogre::gameTimer().setPaused(paused);
    gameServices().setStructLinkFunctionsEnabled(!paused);
    mInputPaused = paused;
}

void GameManager::setDeviceLost(bool lost) {
    if (lost) {
        if (mDeviceLost)
            return;
        ogre::gameTimer().setPaused(true);
        mPausedBeforeDeviceLoss = mGamePaused;
        if (!mGamePaused)
            pauseGame();
        mDeviceLost = true;
        return;
    }
    if (!mDeviceLost)
        return;
    if (mPausedBeforeDeviceLoss) {
        // The game stays paused: videos are refreshed by the next frame,
        // which then pauses them again.
        core::setVideoRefreshRequested(true);
        gameServices().resumeAllVideos();
    } else {
        resumeGame();
    }
    ogre::gameTimer().setPaused(false);
    mDeviceLost = false;
}

}  // namespace qv::game
