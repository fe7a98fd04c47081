/*
 * Puts the platform's intro player into the game manager, then empties the loading manager's
 * implementation before setting the loading screen in its place.
 */
#include "VideoScreens.h"

#include "IntroPlayer.h"
#include "LoadingScreen.h"
#include "Quivrance/Game/GameManager.h"
#include "Quivrance/Game/LoadingManager.h"

namespace qv::launcher {

void installVideoScreens() {
    core::Manager<game::GameManager>::getInstance()->setIntro(new Intro_Win32());
    game::LoadingManager* loading = core::Manager<game::LoadingManager>::getInstance();
    loading->setImplementation(nullptr);
    loading->setImplementation(new LoadingManagerImpl_Win32());
}

}  // namespace qv::launcher
