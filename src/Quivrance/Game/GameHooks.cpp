#include "Quivrance/Game/GameHooks.h"

#include "Quivrance/Core/StartupHooks.h"
#include "Quivrance/Game/EditorManager.h"
#include "Quivrance/Game/GameManager.h"
#include "Quivrance/Game/Gizmo.h"
#include "Quivrance/Game/LoadingManager.h"

namespace qv::game {

void registerLuaClasses() {
    GameManager::registerLuaClass();
    IDEManager::registerLuaClass();
    LoadingManager::registerLuaClass();
    AbstractGizmo::registerLuaClass();
}

void runGame() { core::Manager<GameManager>::getInstance()->run(); }

void shutDownGame() {
    // The intro and the loading screen draw from threads of their own: they
    // stop before anything they draw with goes.
    if (GameManager* game = core::Manager<GameManager>::peekInstance()) {
        game->release();
        delete game;
    }
    if (auto* loading = core::Manager<LoadingManager>::peekInstance()) loading->release();
    if (auto* editor = core::Manager<IDEManager>::peekInstance()) editor->release();
}

void installStartupHooks() {
    core::addStartupHook(core::StartupHook::GameLuaClasses, &registerLuaClasses);
    // After the intro player and the loading screen are installed.
    core::addStartupHook(core::StartupHook::GameRun, &runGame, 1000);
    core::addStartupHook(core::StartupHook::GameShutDown, &shutDownGame);
}

}  // namespace qv::game
