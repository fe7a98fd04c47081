#include "Quivrance/Game/GameHooks.h"

#include "Quivrance/Core/StartupHooks.h"
#include "Quivrance/Game/EditorManager.h"
#include "Quivrance/Game/GameManager.h"
#include "Quivrance/Game/Gizmo.h"
#include "Quivrance/Game/LoadingManager.h"

namespace qv::game {

void registerLuaClasses() {
    GameManager::registerLuaClass();
    LoadingManager::registerLuaClass();
    AbstractGizmo::registerLuaClass();
    IDEManager::registerLuaClass();
}

void runGame() { core::Manager<GameManager>::getInstance()->run(); }

void installStartupHooks() {
    core::addStartupHook(core::StartupHook::GameLuaClasses, &registerLuaClasses);
    // After the intro player and the loading screen are installed.
    core::addStartupHook(core::StartupHook::GameRun, &runGame, 1000);
}

}  // namespace qv::game
